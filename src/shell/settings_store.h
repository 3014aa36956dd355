#pragma once
// The per-user store of named text values (TarvaneSolutions/Zelvo) and the documents folder.
#include <QString>

QString ReadSetting(const QString& name);
void WriteSetting(const QString& name, const QString& text);
// The user's documents folder without a trailing "/"; empty when there is none.
QString GetMyDocumentsDir();
// Documents folder + "/" + "Zelvo Downloads/" and + "/" + "Zelvo Converted Video/".
QString DefaultDownloadsFolder();
QString DefaultConverterFolder();
