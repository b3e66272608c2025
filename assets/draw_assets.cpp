// Draws the program's pictures: the header picture with the usage notes, and the success
// and failure icons. Run it (target assets-redraw) after changing a picture; its PNG
// output is kept in the repository and compiled into the program.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

// Every picture uses this one family. main stops before drawing when the family is missing, so no
// other font can stand in.
QFont cjkFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

QImage drawHeader() {
  // The size matches the header control's 600 x 200. No alpha is needed because the gradient
  // covers every pixel.
  QImage image(600, 200, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The gradient runs diagonally from the top-left to the bottom-right corner.
  QLinearGradient sky(0, 0, 600, 200);
  sky.setColorAt(0.0, QColor(0, 142, 214));
  sky.setColorAt(1.0, QColor(0, 184, 222));
  p.fillRect(image.rect(), sky);

  // A few soft rings on the right, away from the text.
  p.setPen(Qt::NoPen);
  // Alpha 22 and 16 out of 255 keep the two discs faint over the gradient.
  p.setBrush(QColor(255, 255, 255, 22));
  p.drawEllipse(QPointF(560, 40), 110, 110);
  p.setBrush(QColor(255, 255, 255, 16));
  p.drawEllipse(QPointF(470, 190), 90, 90);

  p.setPen(Qt::white);
  p.setFont(cjkFont(22, true));
  p.drawText(QPointF(24, 40), QStringLiteral("宽带一键提速  使用须知"));

  const QString notes[] = {
      QStringLiteral("1. 本程序基于电信运营商的免费宽带提速服务，仅供该运营商的宽带用户使用。"),
      QStringLiteral("2. 本程序仅供个人学习与研究之用，请勿用于商业或其他用途。"),
      QStringLiteral("3. 提速服务的说明与规则以官方网站为准，见右下角“官方网站”。"),
      QStringLiteral("4. 程序更新与问题反馈请访问作者博客，见右下角“作者博客”。"),
      QStringLiteral("5. 请勿滥用；因使用本程序产生的后果由使用者自负。"),
  };
  p.setFont(cjkFont(13));
  // Notes start at baseline 72, below the title at 40, and come one every 25 pixels. The fifth
  // note sits at 72 + 4 × 25 = 172.
  qreal y = 72;
  for (const QString& line : notes) {
    p.drawText(QPointF(26, y), line);
    y += 25;
  }
  return image;
}

QImage drawIcon(QColor disc, bool tick) {
  // ARGB with a transparent fill keeps the corners outside the disc see-through.
  QImage image(50, 50, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  // The disc spans 1 to 49, leaving a one-pixel margin so its antialiased edge is not cut off.
  p.drawEllipse(QRectF(1, 1, 48, 48));
  p.setPen(QPen(Qt::white, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (tick) {
    QPainterPath path;
    // The tick runs down to its low point at 21.5, 34 and then up to the right. Round caps and
    // joins soften the ends of the 5-pixel stroke.
    path.moveTo(13.5, 26);
    path.lineTo(21.5, 34);
    path.lineTo(36.5, 17);
    p.drawPath(path);
  } else {
    // The cross uses the same stroke as the tick, two diagonals from 17 to 33 around the centre at
    // 25.
    p.drawLine(QPointF(17, 17), QPointF(33, 33));
    p.drawLine(QPointF(33, 17), QPointF(17, 33));
  }
  return image;
}

bool save(const QImage& image, const QString& dir, const char* name) {
  const QString path = dir + QLatin1Char('/') + QLatin1String(name);
  // Quality 0 asks Qt for the strongest PNG compression; the pixels are the same whatever the
  // setting.
  if (!image.save(path, "PNG", 0)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  // The offscreen platform lets the tool draw without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Micro Hei"))) {
    std::fprintf(stderr, "the font WenQuanYi Micro Hei is needed (fonts-wqy-microhei)\n");
    return 1;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // && stops at the first file that cannot be written, so later files are not written. Exit code 1
  // means a failed write or missing font, and 2 means wrong usage.
  const bool ok = save(drawHeader(), dir, "header.png") &&
                  save(drawIcon(QColor(43, 170, 80), true), dir, "success.png") &&
                  save(drawIcon(QColor(222, 58, 52), false), dir, "failure.png");
  return ok ? 0 : 1;
}
