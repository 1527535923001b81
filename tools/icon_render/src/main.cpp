// kivra_icon_render <svg> <png> <width>x<height> | <size>: draws an SVG source of our artwork into a
// PNG of that size, with its transparency, for the programs' resources.
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool parseSize(const QString& text, QSize& size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool widthOk = false;
    bool heightOk = false;
    const int width = parts.value(0).toInt(&widthOk);
    const int height = parts.size() == 2 ? parts.value(1).toInt(&heightOk) : width;
    heightOk = parts.size() == 1 ? widthOk : heightOk;
    if (!widthOk || !heightOk || parts.size() > 2 || width <= 0 || height <= 0 || width > 1024
        || height > 1024)
        return false;
    size = QSize(width, height);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // A build step: the raster painter needs no application object, no display and no font.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QSize size;
    if (arguments.size() != 4 || !parseSize(arguments.at(3), size)) {
        std::fprintf(stderr, "usage: kivra_icon_render <svg> <png> <width>x<height>|<size>\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "not a drawable SVG: %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(arguments.at(2), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
