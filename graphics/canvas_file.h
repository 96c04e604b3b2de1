// Saving the canvas as a picture file: the save dialog's filters, the format a file name and
// filter choose, and the writing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// PNG first, then one filter for each other format Qt's image writers offer (a format's
// other names share its filter, as JPEG's *.jpg and *.jpeg do), then all files.
QStringList CanvasFileFilters();
// The first extension a filter names when an image writer knows it, else "png".
QString CanvasFilterSuffix(const QString& filter);
// The format for a file name: its extension when an image writer knows it, else the
// chosen filter's.
QByteArray CanvasFileFormat(const QString& path, const QString& filter);
// Writes the image in the format through a temporary file that replaces the old one only
// once everything is written: on failure the old file stays as it was.
bool SaveCanvas(const QImage& image, const QString& path, const QByteArray& format);
