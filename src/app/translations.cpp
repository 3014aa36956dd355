/*
 * Loads two catalogues for the system locale, hands them to the application and tells which of
 * them took; each is tried by itself, so one may be missing without the other.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

bool Install(QCoreApplication& app, const QLocale& locale, const QString& name, const QString& folder) {
  // The application is the parent and so the owner; installTranslator does not take the object
  // over.
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace

TTranslations InstallTranslations(QCoreApplication& app) {
  const QLocale locale = QLocale::system();
  TTranslations installed;
  // English is the source language: no catalogue of Qt's or ours is looked for.
  if (locale.language() == QLocale::C || locale.language() == QLocale::English) return installed;
  installed.Qt = Install(app, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Installed last, so Qt searches this catalogue first.
  installed.Zelvo = Install(app, locale, QStringLiteral("zelvo"), QStringLiteral(":/i18n"));
  return installed;
}
