/*
 * Loads the four SVG icons from bundled resources once, on first use, and records each icon's
 * default size. It caches one raster image per icon for each device pixel ratio. Draw finds or
 * renders the image for the painter's scale, so later draws at that scale only blit the cached
 * image.
 */
#include "ui/importwindow/ABListIcons.h"

#include <QByteArray>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <map>
#include <utility>

#include "base/Resources.h"

namespace {

// Position i holds the file for the Icon whose integer value is i, because Loaded casts the enum
// straight to an index.
constexpr std::array<const char*, 4> kPaths = {"icons/list-minus.svg", "icons/list-plus.svg",
                                               "icons/list-remove-mapping.svg",
                                               "icons/list-popup-arrow.svg"};

struct LoadedIcon {
  QByteArray svg;
  QSize size;
  // Rendered images by display scale (in hundredths).
  std::map<int, QImage> images;
};

LoadedIcon& Loaded(ABListIcons::Icon icon) {
  // A function-local static, so resources are read on the first call; a missing resource leaves
  // its entry with an empty svg and an empty size.
  static std::array<LoadedIcon, 4> icons = [] {
    std::array<LoadedIcon, 4> result;
    for (std::size_t i = 0; i < kPaths.size(); ++i) {
      if (auto content = Resources::Find(kPaths[i])) {
        result[i].svg = QByteArray(content->data(), static_cast<qsizetype>(content->size()));
        QSvgRenderer renderer(result[i].svg);
        result[i].size = renderer.defaultSize();
      }
    }
    return result;
  }();
  // at() throws if the enum value falls outside the four entries.
  return icons.at(static_cast<std::size_t>(icon));
}

}  // namespace

QSize ABListIcons::Size(Icon icon) {
  return Loaded(icon).size;
}

void ABListIcons::Draw(QPainter& painter, Icon icon, QPoint topLeft) {
  LoadedIcon& loaded = Loaded(icon);
  // An icon whose resource was not found draws nothing.
  if (loaded.size.isEmpty()) {
    return;
  }
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The key is in hundredths: a ratio of 1.5 maps to 150, and 2.0 maps to 200.
  const int key = qRound(scale * 100);
  auto found = loaded.images.find(key);
  if (found == loaded.images.end()) {
    // The image is sized in device pixels, so a 16×16 icon at scale 2 gives 32×32;
    // setDevicePixelRatio below makes it paint back at 16×16 layout size.
    QImage image(loaded.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    imagePainter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(loaded.svg).render(&imagePainter, QRectF(QPointF(0, 0), image.size()));
    imagePainter.end();
    image.setDevicePixelRatio(scale);
    found = loaded.images.emplace(key, std::move(image)).first;
  }
  painter.drawImage(topLeft, found->second);
}
