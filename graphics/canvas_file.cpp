#include "canvas_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

#include "save_bytes.h"

namespace {

// Names of one format that the writers list separately; the first one is shown first.
const char* const kAliases[][2] = {{"jpg", "jpeg"}, {"tif", "tiff"}};

bool Writable(const QString& suffix) {
  return !suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix.toLatin1());
}

}  // namespace

QStringList CanvasFileFilters() {
  const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
  QStringList filters{"PNG Image (*.png)"};
  QList<QByteArray> done{"png"};
  for (const QByteArray& format : formats) {
    if (done.contains(format)) continue;
    QList<QByteArray> names{format};
    for (const auto& alias : kAliases)
      if (format == alias[0] || format == alias[1]) names = {alias[0], alias[1]};
    QStringList patterns;
    for (const QByteArray& name : names) {
      if (!formats.contains(name)) continue;
      patterns << "*." + QString::fromLatin1(name);
      done << name;
    }
    // Named after the format's longer name: JPEG, not JPG.
    QByteArray title = names.back().length() > names.front().length() ? names.back() : format;
    filters << QString::fromLatin1(title.toUpper()) + " Image (" + patterns.join(' ') + ")";
  }
  filters << "All Files (*)";
  return filters;
}

QString CanvasFilterSuffix(const QString& filter) {
  static const QRegularExpression pattern(R"(\*\.(\w+))");
  QRegularExpressionMatch match = pattern.match(filter);
  QString suffix = match.hasMatch() ? match.captured(1).toLower() : QString();
  return Writable(suffix) ? suffix : QString("png");
}

QByteArray CanvasFileFormat(const QString& path, const QString& filter) {
  QString suffix = QFileInfo(path).suffix().toLower();
  return (Writable(suffix) ? suffix : CanvasFilterSuffix(filter)).toLatin1();
}

bool SaveCanvas(const QImage& image, const QString& path, const QByteArray& format) {
  // Encoded in memory first: a writer that gives up halfway leaves nothing behind.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) return false;
  // No direct write where the folder allows no temporary file: a picture that fails
  // halfway must not take the old file's place.
  return MoxSaveBytes(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                      MoxSaveFallback::kNone);
}
