#pragma once
// What a drop or the clipboard carries, read the way browsers and file managers send it: web addresses
// (text/uri-list, or text/plain with one address a line) and local video files (file:// addresses).
#include <QString>
#include <QStringList>

class QMimeData;

// The text as one web address (http or https with a host, one line, no spaces inside), trimmed; empty when it is
// anything else.
QString WebAddressOf(const QString& text);

// The web addresses the data holds, in order, each once: its URI list when it has one, else its text's lines.
QStringList WebAddressesIn(const QMimeData& mime);

// Whether the file's name ends in one of the video extensions the pages open.
bool IsVideoFileName(const QString& path);
// The local video files the data names (file:// addresses, in its URI list or its text), in order.
QStringList VideoFilesIn(const QMimeData& mime);
