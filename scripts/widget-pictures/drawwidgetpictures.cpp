// Draws the pictures of the widget interface (log-in window, message box and title bar, picture
// buttons, style sheet, screen capture, media bubbles, the transfer list and the own devices of
// the organisation tree) as PNG files under the source tree.
// Built and run by scripts/draw-widget-pictures; the output is committed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// The project root, set by main before the first picture is drawn. save and saveGif put it in
// front of their relative paths; while it is empty those paths would start at the root of the file
// system.
QString g_root;

// These colours are shared by pictures of several groups, so changing one here recolours buttons,
// icons and glyphs across the interface.
const QColor Blue(0x25, 0x80, 0xd9);
const QColor DarkBlue(0x0a, 0x5f, 0xb4);
const QColor LightBlue(0x49, 0xb6, 0xec);
const QColor Grey(0x99, 0x99, 0x99);
const QColor Red(0xe8, 0x11, 0x23);

// Each picture gets a fresh canvas and painter. Whatever pen, brush, font, clip or transform the
// draw function leaves behind ends with that painter, which is why the glyph functions below need
// not restore it for the next picture.
void save(const QString &path, int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is painted; what
    // draw does not touch stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw(painter);
    // Painting is finished before the image is written out.
    painter.end();
    const QString file = g_root + QLatin1Char('/') + path;
    // QImage::save creates no folders, so missing ones are made first; mkpath also succeeds where
    // the folder exists. Its result is not looked at, because a folder that could not be made
    // shows up in the save below.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The suffix of the path chooses the format. A failed write ends the whole run through qFatal,
    // so the pictures after it are not drawn.
    if (!image.save(file))
        qFatal("cannot write %s", qPrintable(file));
}

// Writes the frames as an animated GIF that loops for ever, each shown for delay hundredths of a
// second. Pixels under half opacity are transparent; the others keep their colour (at most 255
// colours). Qt reads GIF but does not write it, hence the encoder: plain LZW codes of 9 bits with a
// clear code before the table would widen them.
void saveGif(const QString &path, int w, int h, const QList<std::function<void(QPainter &)>> &frames, int delay)
{
    // Entry 0 is reserved for transparent pixels, so real colours get the indexes 1 to 255. The
    // table is shared by the frames, and its limit counts the colours of them all together.
    QList<QRgb> palette { 0 };
    QList<QByteArray> indexed;
    for (const auto &draw : frames) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        // Premultiplied channels are scaled down by the alpha. Converting back restores the full
        // colour, so a partly covered edge pixel that is kept comes out near the shape's own
        // colour and not darkened.
        image = image.convertToFormat(QImage::Format_ARGB32);
        QByteArray pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Transparency in a GIF is all or nothing, so alpha 127 becomes index 0 and alpha
                // 128 a fully opaque pixel.
                if (qAlpha(pixel) < 128) {
                    pixels.append(char(0));
                    continue;
                }
                const QRgb colour = qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
                // The search starts after the reserved entry. The first opaque pixel therefore
                // finds nothing and becomes index 1; later pixels of exactly the same colour reuse
                // it, while a shade that differs by one step takes an entry of its own.
                int index = palette.indexOf(colour, 1);
                if (index < 0) {
                    if (palette.size() == 256)
                        qFatal("%s: more than 255 colours", qPrintable(path));
                    index = palette.size();
                    palette.append(colour);
                }
                pixels.append(char(index));
            }
        }
        indexed.append(pixels);
    }
    // GIF stores its 16-bit numbers low byte first: 300 is written as 2c 01.
    const auto u16 = [](QByteArray &out, int value) {
        out.append(char(value & 0xff));
        out.append(char((value >> 8) & 0xff));
    };
    QByteArray gif("GIF89a");
    u16(gif, w);
    u16(gif, h);
    gif.append(char(0xf7)); // a global table of 256 colours
    // Background colour index 0, then no pixel aspect ratio.
    gif.append(char(0));
    gif.append(char(0));
    // The header above promises 256 entries of three bytes, so the table is padded with black up
    // to that length; a shorter one would make a reader take the following blocks for colours.
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < palette.size() ? palette.at(i) : 0;
        gif.append(char(qRed(colour)));
        gif.append(char(qGreen(colour)));
        gif.append(char(qBlue(colour)));
    }
    // The length is given because the block holds zero bytes, at which a plain C string would end:
    // 3 bytes of introducer, 11 of name and 5 of loop data make 19.
    gif.append(QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    for (const QByteArray &pixels : indexed) {
        // Each frame replaces the last one: disposal "restore to background", index 0 transparent.
        gif.append(QByteArray("\x21\xf9\x04\x09", 4));
        // Hundredths of a second: a delay of 30 shows the frame for 0.3 s.
        u16(gif, delay);
        // The transparent index and the block's end, both zero, hence the explicit length again.
        gif.append(QByteArray("\x00\x00", 2));
        // The image descriptor: each frame covers the whole canvas from its top left corner, and
        // the zero flags byte after the size means no colour table of its own and no interlacing.
        gif.append(char(0x2c));
        u16(gif, 0);
        u16(gif, 0);
        u16(gif, w);
        u16(gif, h);
        gif.append(char(0));
        gif.append(char(8)); // minimum code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        // Packs 9-bit codes into bytes, lowest bit first. At most 7 bits wait between calls, so 16
        // are the most ever held in bits. Clear (256) followed by index 1: the first call emits 00
        // and keeps one bit, 1; the second makes that 3 with 10 bits waiting, emits 03 and keeps
        // two zero bits.
        const auto code = [&](int value) {
            bits |= quint32(value) << count;
            count += 9;
            while (count >= 8) {
                data.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        // Follows from the minimum code size of 8: 2^8 = 256 is the clear code, 257 the end code,
        // and codes start out 9 bits wide.
        const int clear = 256;
        // A decoder adds a table entry for each code after the first, starting at 258. After 254
        // codes it has reached entry 510, one short of the last that 9 bits can name, so clearing
        // here keeps the width fixed. The stream also starts with a clear code, at i = 0. With 18
        // x 18 = 324 pixels the clears come at 0 and 254.
        for (int i = 0; i < pixels.size(); ++i) {
            if (i % 254 == 0)
                code(clear);
            // char may be signed, so an index above 127 could come back negative; the cast
            // restores 0 to 255.
            code(quint8(pixels.at(i)));
        }
        code(clear + 1); // end of information
        // The last code seldom ends on a byte boundary; the bits left over go out in one more
        // byte, filled up with zeros.
        if (count > 0)
            data.append(char(bits & 0xff));
        // The length prefix is one byte, so the code stream is cut into blocks of at most 255. An
        // 18 x 18 frame has 324 pixels, two clears and an end code: 327 codes of 9 bits, 368
        // bytes, written as blocks of 255 and 113.
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        // A block of length zero ends the frame's data.
        gif.append(char(0));
    }
    // The trailer that ends the file.
    gif.append(char(0x3b));
    const QString file = g_root + QLatin1Char('/') + path;
    QFile out(file);
    // This function creates no folder itself, so the target's folder has to exist when it is
    // called. A short write counts as a failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(gif) != gif.size())
        qFatal("cannot write %s", qPrintable(file));
}

// Sized in pixels, not points, so captions do not change with the screen's resolution. Where the
// named family is not installed Qt substitutes another, and the captions then look different.
QFont font(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Without a border the default invalid colour turns the outline off. A border is 1 pixel wide and
// centred on the edge of r, so callers inset r by half a pixel: from 0.5 to 255.5 the outline
// fills exactly the columns 0 and 255 of a picture 256 wide. The painter keeps the pen and brush
// set here.
void roundedFill(QPainter &p, const QRectF &r, qreal radius, const QColor &fill, const QColor &border = QColor())
{
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Centres the text in r both ways. The colour goes into the pen, because that is what text is
// drawn with; pen and font stay set afterwards.
void caption(QPainter &p, const QRect &r, const QString &text, const QColor &colour, int pixels)
{
    p.setPen(colour);
    p.setFont(font(pixels));
    p.drawText(r, Qt::AlignCenter, text);
}

// A 256 x 40 button face with a caption.
void wideButton(const QString &path, const QColor &fill, const QString &text, const QColor &textColour,
    const QColor &border = QColor())
{
    save(path, 256, 40, [&](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 255, 39), 4, fill, border);
        caption(p, QRect(0, 0, 256, 40), text, textColour, 16);
    });
}

void cross(QPainter &p, const QRectF &r, const QColor &colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// Window buttons (28 x 30): a glyph on a backdrop by state.
void windowButtons(const QString &pattern, const QStringList &states, bool light,
    const std::function<void(QPainter &, const QColor &)> &glyph, bool closeButton)
{
    // The position in states carries the meaning, not the word: 0 is the resting button without a
    // backdrop, 1 hovered, 2 pressed. The words themselves only fill the place left open in the
    // file pattern.
    for (int state = 0; state < states.size(); ++state) {
        save(pattern.arg(states.at(state)), 28, 30, [&](QPainter &p) {
            if (state > 0) {
                QColor back = closeButton ? Red : QColor(255, 255, 255, light ? 60 : 40);
                if (!closeButton && !light)
                    back = QColor(0, 0, 0, state == 1 ? 30 : 55);
                // darker(120) divides the brightness by 1.2, taking the red's 232 to about 193.
                if (closeButton && state == 2)
                    back = back.darker(120);
                p.fillRect(QRect(0, 0, 28, 30), back);
            }
            // White ink goes with light, and with the close button whenever its red backdrop is
            // shown; in the other cases the glyph is dark grey.
            const QColor ink = (light || (closeButton && state > 0)) ? Qt::white : QColor(0x55, 0x55, 0x55);
            glyph(p, ink);
        });
    }
}

// The square runs from 9.5 to 18.5 and from 10.5 to 19.5, so the cross is centred on (14, 15), the
// middle of the 28 x 30 button.
void closeGlyph(QPainter &p, const QColor &ink) { cross(p, QRectF(9.5, 10.5, 9, 9), ink, 1.5); }
// Ten pixels wide around x = 14, the middle of the button. Lines are drawn with the pen alone, so
// no brush is set.
void minimiseGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(QPen(ink, 1.5));
    p.drawLine(QPointF(9, 15.5), QPointF(19, 15.5));
}

// The window buttons are drawn with light set, giving white glyphs that show on the blue head
// painted into the background.
void loginPictures()
{
    const QString dir = QStringLiteral("widget/components/images/login/");
    // The shadow's eight rectangles lie over one another. The largest, at i = 7, starts at (3, 2),
    // measures 312 x 354 and has alpha 3; further in more of them overlap, so the shadow darkens
    // towards the card.
    save(dir + "background.png", 318, 358, [](QPainter &p) {
        // A soft shadow in the transparent border, then the white card with a blue head.
        for (int i = 0; i < 8; ++i)
            roundedFill(p, QRectF(10 - i, 9 - i, 298 + 2 * i, 340 + 2 * i), 6 + i, QColor(0, 0, 0, 10 - i));
        QPainterPath card;
        card.addRoundedRect(QRectF(10, 9, 298, 340), 4, 4);
        // The clip gives both fills below the card's rounded corners. It is set after the shadow,
        // which lies outside the card and would be cut away.
        p.setClipPath(card);
        p.fillRect(QRect(10, 9, 298, 340), Qt::white);
        // The gradient is laid out over 120 pixels but only the first 100 are filled, so the head
        // ends five sixths of the way to the lighter blue.
        QLinearGradient head(0, 9, 0, 129);
        head.setColorAt(0, QColor(0x0a, 0x6c, 0xc4));
        head.setColorAt(1, QColor(0x3a, 0x9b, 0xe8));
        p.fillRect(QRect(10, 9, 298, 100), head);
    });
    windowButtons(dir + "close%1.png", { "Normal", "Hover", "Pressed" }, true, closeGlyph, true);
    windowButtons(dir + "minimize%1.png", { "Normal", "Hover", "Pressed" }, true, minimiseGlyph, false);
    wideButton(dir + "loginNormal.png", Blue, QStringLiteral("登  录"), Qt::white);
    wideButton(dir + "loginClicked.png", DarkBlue, QStringLiteral("登  录"), Qt::white);
    wideButton(dir + "cancelNormal.png", Qt::white, QStringLiteral("取  消"), QColor(0x33, 0x33, 0x33), QColor(0xc6, 0xc6, 0xc6));
    wideButton(dir + "cancelPressed.png", QColor(0xe6, 0xe6, 0xe6), QStringLiteral("取  消"), QColor(0x33, 0x33, 0x33),
        QColor(0xb0, 0xb0, 0xb0));
    save(dir + "promptBG.png", 256, 32, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 255, 31), 2, QColor(0xff, 0xf7, 0xd1), QColor(0xe8, 0xd4, 0x8a));
    });
    save(dir + "promptClose.png", 14, 14, [](QPainter &p) { cross(p, QRectF(3.5, 3.5, 7, 7), QColor(141, 126, 41), 1.5); });
    save(dir + "checkNormal.png", 15, 15, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 14, 14), 2, Qt::white, QColor(0xb4, 0xb4, 0xb4));
    });
    // The border has the colour of the fill, which keeps the selected box exactly as large as the
    // outlined one and stops it jumping when toggled.
    save(dir + "checkSelected.png", 15, 15, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 14, 14), 2, Blue, Blue);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A polyline is not filled, so the blue brush still set does not close the tick into a
        // triangle.
        p.drawPolyline(QPolygonF({ QPointF(3.5, 7.5), QPointF(6.5, 10.5), QPointF(11.5, 4.5) }));
    });
}

// With no border to draw, the square is inset by a whole pixel: its edges at 1 and 59 fall on
// pixel boundaries and stay sharp.
void logo()
{
    save("qml/ekvo/images/logo-big.png", 60, 60, [](QPainter &p) {
        roundedFill(p, QRectF(1, 1, 58, 58), 12, Blue);
        p.setPen(Qt::white);
        p.setFont(font(26, true));
        p.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, QStringLiteral("Ek"));
    });
}

void dialogIcons()
{
    const QString dir = QStringLiteral("qml/ekvo/components/images/dialogs/");
    // The three signs differ in colour and character alone, so disc and lettering are defined once
    // here.
    auto sign = [](const QString &path, const QColor &colour, const QString &text) {
        save(path, 32, 32, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(1, 1, 30, 30));
            // Text is drawn with the pen, which was turned off to keep the disc free of an
            // outline, so it has to be set again before the character.
            p.setPen(Qt::white);
            p.setFont(font(20, true));
            p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
        });
    };
    sign(dir + "question.png", Blue, QStringLiteral("?"));
    sign(dir + "information.png", QColor(0x2e, 0xa0, 0x4f), QStringLiteral("i"));
    sign(dir + "critical.png", Red, QStringLiteral("!"));
}

void frameButtons()
{
    // Two places are open: the button's name and its state. set fills the first and puts a new %1
    // into the second, so "%1-%2.png" becomes "closebtn-%1.png", and windowButtons then makes
    // "closebtn-hovered.png" of it.
    const QString pattern = QStringLiteral("qml/ekvo/components/images/framelesswindow/%1-%2.png");
    // In the order windowButtons expects: resting, hovered, pressed.
    const QStringList states { "normal", "hovered", "pressed" };
    auto set = [&](const char *name, const std::function<void(QPainter &, const QColor &)> &glyph, bool close) {
        windowButtons(pattern.arg(QLatin1String(name), QStringLiteral("%1")), states, true, glyph, close);
    };
    set("closebtn", closeGlyph, true);
    set("minbtn", minimiseGlyph, false);
    set("maxbtn", [](QPainter &p, const QColor &ink) {
        // The same box as the close cross, so the two glyphs match in size and position.
        p.setPen(QPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9.5, 10.5, 9, 9));
    }, false);
    set("restorebtn", [](QPainter &p, const QColor &ink) {
        p.setPen(QPen(ink, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9.5, 12.5, 7, 7));
        // The window behind shows only its top and right edges; the rest of it would be hidden by
        // the square in front.
        p.drawPolyline(QPolygonF({ QPointF(11.5, 10.5), QPointF(18.5, 10.5), QPointF(18.5, 17.5) }));
    }, false);
    set("setbtn", [](QPainter &p, const QColor &ink) {
        // Three strokes 4 pixels apart, the middle one at the height of the minimise glyph.
        p.setPen(QPen(ink, 1.5));
        for (qreal y : { 11.5, 15.5, 19.5 })
            p.drawLine(QPointF(9, y), QPointF(19, y));
    }, false);
    set("changemodel", [](QPainter &p, const QColor &ink) {
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Two opposed arrows, each a single stroke that turns back at the tip for one barb: the
        // upper runs right with its barb above, the lower runs left with its barb below.
        p.drawPolyline(QPolygonF({ QPointF(9, 12.5), QPointF(19, 12.5), QPointF(16, 9.5) }));
        p.drawPolyline(QPolygonF({ QPointF(19, 18.5), QPointF(9, 18.5), QPointF(12, 21.5) }));
    }, false);
}

// Backdrops and named-picture faces of the chat windows' push buttons.
void pushButtons()
{
    // The hover and press backdrops carry no glyph and have transparent corners; the send faces
    // differ in colour alone.
    const QString dir = QStringLiteral("widget/components/images/");
    save(dir + "pushbtn-hover.png", 30, 30, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 29, 29), 3, QColor(0xe6, 0xf0, 0xfa), QColor(0xb5, 0xd3, 0xf0));
    });
    save(dir + "pushbtn-press.png", 30, 30, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 29, 29), 3, QColor(0xcc, 0xe0, 0xf5), QColor(0x8c, 0xb9, 0xe6));
    });
    const QList<QPair<QString, QColor>> faces { { "sendmsg.png", Blue }, { "sendmsg-hover.png", QColor(0x3d, 0x93, 0xe6) },
        { "sendmsg-pressed.png", DarkBlue } };
    // save runs the lambda before it returns, so capturing the loop variable by reference holds
    // here and in the similar loops below.
    for (const auto &face : faces)
        save(dir + face.first, 69, 30, [&](QPainter &p) { roundedFill(p, QRectF(0.5, 0.5, 68, 29), 3, face.second); });
    save(dir + "closebtn-normal.png", 12, 12, [](QPainter &p) { cross(p, QRectF(3, 3, 6, 6), Grey, 1.3); });
    // The red disc fills the whole 12 pixels, so the cross shrinks from 6 to 5 to stay well inside
    // it.
    save(dir + "closebtn-pressed.png", 12, 12, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawEllipse(QRectF(0, 0, 12, 12));
        cross(p, QRectF(3.5, 3.5, 5, 5), Qt::white, 1.3);
    });
}

// At 0 degrees the triangle points down; Qt turns clockwise on screen, so 90 points left, 180 up
// and 270 or -90 right. It is twice as wide as high: size 4 gives 8 x 4 pixels.
void arrow(QPainter &p, qreal cx, qreal cy, qreal size, int degrees, const QColor &ink)
{
    // Saved and restored, unlike in the other glyphs, so that a caller can go on drawing in the
    // picture's own coordinates; the paging bar adds its stroke that way.
    p.save();
    p.translate(cx, cy);
    p.rotate(degrees);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The points lie evenly around the origin, so the turned triangle keeps its box centred on
    // (cx, cy).
    p.drawPolygon(QPolygonF({ QPointF(-size, -size / 2), QPointF(size, -size / 2), QPointF(0, size / 2) }));
    p.restore();
}

// Pictures the style sheet names.
void styleSheetPictures()
{
    const QString scroll = QStringLiteral("widget/components/images/scrollbar/");
    // The number is the turn given to arrow: add-line points down or right, sub-line up or left.
    const QList<QPair<QString, int>> lines { { "add-line_vertical.png", 0 }, { "sub-line_vertical.png", 180 },
        { "add-line_horizontal.png", -90 }, { "sub-line_horizontal.png", 90 } };
    for (const auto &line : lines)
        save(scroll + line.first, 10, 10, [&](QPainter &p) { arrow(p, 5, 5, 3, line.second, QColor(0xa0, 0xa0, 0xa0)); });

    const QString components = QStringLiteral("qml/ekvo/components/images/");
    save(components + "btn-arrow-down-normal.png", 20, 20, [](QPainter &p) { arrow(p, 10, 10, 4, 0, Grey); });
    save(components + "btn-arrow-down-hover.png", 20, 20, [](QPainter &p) { arrow(p, 10, 10, 4, 0, Blue); });
    save(components + "btn-arrow-up-normal.png", 20, 20, [](QPainter &p) { arrow(p, 10, 10, 4, 180, Grey); });
    save(components + "btn-arrow-up-hover.png", 20, 20, [](QPainter &p) { arrow(p, 10, 10, 4, 180, Blue); });
    // The pressed shade is derived from the shared red, so it follows a change of that colour.
    const QList<QPair<QString, QColor>> deletes { { "btn-del-normal.png", QColor(0xb4, 0xb4, 0xb4) },
        { "btn-del-hovered.png", Red }, { "btn-del-pressed.png", Red.darker(130) } };
    for (const auto &del : deletes)
        save(components + del.first, 15, 15, [&](QPainter &p) { cross(p, QRectF(4, 4, 7, 7), del.second, 1.6); });

    const QList<QPair<QString, QColor>> settings { { "setbtn-normal.png", QColor(0x7d, 0x8b, 0x99) },
        { "setbtn-hovered.png", Blue }, { "setbtn-pressed.png", DarkBlue } };
    for (const auto &setting : settings)
        save("qml/ekvo/images/" + setting.first, 24, 24, [&](QPainter &p) {
            // The round caps lengthen each stroke by one pixel at both ends, half the pen's width.
            p.setPen(QPen(setting.second, 2, Qt::SolidLine, Qt::RoundCap));
            for (qreal y : { 7.0, 12.0, 17.0 })
                p.drawLine(QPointF(5, y), QPointF(19, y));
        });

    const QString card = QStringLiteral("widget/components/images/cardwidget/");
    const QList<QPair<QString, QColor>> cards { { "sendmsg.png", Blue }, { "sendmsg-hover.png", QColor(0x3d, 0x93, 0xe6) },
        { "sendmsg-click.png", DarkBlue } };
    for (const auto &face : cards)
        save(card + face.first, 120, 36, [&](QPainter &p) { roundedFill(p, QRectF(0.5, 0.5, 119, 35), 4, face.second); });

    const QList<QPair<QString, QColor>> calls { { "callbtnbg-normal.png", QColor(0x2e, 0xa0, 0x4f) },
        { "callbtnbg-hover.png", QColor(0x3c, 0xb4, 0x5e) }, { "callbtnbg-pressed.png", QColor(0x24, 0x85, 0x40) } };
    for (const auto &face : calls)
        save("widget/components/images/" + face.first, 200, 40, [&](QPainter &p) {
            // A radius of 20 is more than half of the height of 39, so Qt limits it and the ends
            // become half circles.
            roundedFill(p, QRectF(0.5, 0.5, 199, 39), 20, face.second);
        });
}

void captureTools()
{
    const QString dir = QStringLiteral("widget/screenshot/images/");
    const QColor ink(0x44, 0x44, 0x44);
    // Sets the common pen and an empty brush before each glyph runs. A glyph may replace them, as
    // the dots do, since the next tool starts with a new painter.
    auto tool = [&](const char *name, const std::function<void(QPainter &)> &glyph) {
        save(dir + QLatin1String(name), 18, 18, [&](QPainter &p) {
            p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            glyph(p);
        });
    };
    tool("line.png", [](QPainter &p) { p.drawLine(QPointF(3, 15), QPointF(15, 3)); });
    tool("rect.png", [](QPainter &p) { p.drawRect(QRectF(3.5, 4.5, 11, 9)); });
    tool("ellipse.png", [](QPainter &p) { p.drawEllipse(QRectF(2.5, 4.5, 13, 9)); });
    tool("text.png", [](QPainter &p) {
        p.drawLine(QPointF(4, 4), QPointF(14, 4));
        p.drawLine(QPointF(9, 4), QPointF(9, 15));
    });
    tool("pen.png", [](QPainter &p) {
        // The last point repeats the first, because a polyline does not close itself.
        p.drawPolyline(QPolygonF({ QPointF(4, 14), QPointF(5, 11), QPointF(13, 3), QPointF(15, 5), QPointF(7, 13),
            QPointF(4, 14) }));
    });
    tool("saveas.png", [](QPainter &p) {
        p.drawRect(QRectF(3.5, 3.5, 11, 11));
        p.drawRect(QRectF(6.5, 3.5, 5, 4));
    });
    tool("close.png", [](QPainter &p) { cross(p, QRectF(4.5, 4.5, 9, 9), QColor(0xd0, 0x30, 0x30), 1.8); });
    // The numbers are radii, so the dots are 3, 6 and 10 pixels across, centred in the 18 pixel
    // picture.
    const QList<QPair<const char *, qreal>> dots { { "mindot.png", 1.5 }, { "middot.png", 3 }, { "maxdot.png", 5 } };
    for (const auto &dot : dots)
        tool(dot.first, [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(9, 9), dot.second, dot.second);
        });
    // Goes to save directly: it is wider than the tool pictures and carries a caption in place of
    // a glyph.
    save(dir + "ok.png", 50, 18, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 49, 17), 3, Blue);
        caption(p, QRect(0, 0, 50, 18), QStringLiteral("完成"), Qt::white, 12);
    });
}

// A loudspeaker with sound waves, facing right (own clips) or left (received ones).
void speaker(QPainter &p, const QColor &ink, bool mirrored, int waves)
{
    // The shape below is drawn opening to the right on a grid 20 wide. Mirroring maps x to 20 - x:
    // the back of the speaker moves from 3 to 17 and the waves come out on the left. The transform
    // stays on the painter.
    if (mirrored) {
        p.translate(20, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({ QPointF(3, 7.5), QPointF(7, 7.5), QPointF(11, 3.5), QPointF(11, 16.5), QPointF(7, 12.5),
        QPointF(3, 12.5) }));
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Each wave's box grows by 3 on every side, so the arcs share the centre (12, 10). Angles are
    // in sixteenths of a degree, from 45 below the horizontal to 45 above it. Two waves are the
    // most that fit: the second reaches x = 19, a third would reach 22, off the 20 wide grid.
    for (int i = 0; i < waves; ++i)
        p.drawArc(QRectF(8 - 3 * i, 6 - 3 * i, 8 + 6 * i, 8 + 6 * i), -45 * 16, 90 * 16);
}

// Voice-clip, file and picture bubbles and the transfer list.
void mediaPictures()
{
    const QString components = QStringLiteral("widget/components/images/");
    const QString records = QStringLiteral("widget/delegate/msgrecord/images/");
    save(components + "audio-send.png", 20, 20, [](QPainter &p) { speaker(p, QColor(0x33, 0x33, 0x33), true, 2); });
    save(components + "audio-recv.png", 20, 20, [](QPainter &p) { speaker(p, QColor(0x33, 0x33, 0x33), false, 2); });
    // While a clip plays its loudspeaker sends none, one, two waves in turn.
    for (const bool own : { true, false }) {
        QList<std::function<void(QPainter &)>> frames;
        // The functions are stored and run later by saveGif, when the loop variable is gone, so
        // own and waves are captured by value. The scale of 0.9 fits the 20 wide grid into 18
        // pixels.
        for (int waves = 0; waves < 3; ++waves)
            frames.append([own, waves](QPainter &p) { p.scale(0.9, 0.9); speaker(p, Blue, own, waves); });
        // Three frames of 0.3 s each, so one round takes 0.9 s.
        saveGif(records + (own ? "audio-playing-send.gif" : "audio-playing-recv.gif"), 18, 18, frames, 30);
    }
    save(components + "online.png", 12, 12, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3c, 0xb3, 0x71));
        p.drawEllipse(QRectF(1, 1, 10, 10));
    });
    save(components + "bg-fileinfo.png", 300, 100, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 299, 99), 6, Qt::white, QColor(0xd6, 0xdd, 0xe3));
        p.setPen(QPen(QColor(0xe6, 0xea, 0xee), 1));
        p.drawLine(QPointF(8, 70.5), QPointF(292, 70.5));
    });
    save(records + "picloading.png", 100, 100, [](QPainter &p) {
        roundedFill(p, QRectF(0, 0, 100, 100), 4, QColor(0xc8, 0xcf, 0xd6));
    });
    // Ring and disc are both translucent, so a picture placed underneath still shows through. The
    // pen is 3 wide, which leaves a margin of 1 pixel around the ring.
    save(records + "image_downloading.png", 50, 50, [](QPainter &p) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 3));
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(QRectF(2.5, 2.5, 45, 45));
    });
    save("qml/ekvo/images/icon-folder.png", 30, 30, [](QPainter &p) {
        // The tab comes first; the body starts at 9 and covers its lower half, which runs down to
        // 12.
        roundedFill(p, QRectF(2, 6, 12, 6), 1.5, QColor(0xe0, 0xa8, 0x2e));
        roundedFill(p, QRectF(2, 9, 26, 17), 2, QColor(0xf4, 0xc1, 0x4c));
    });
}

} // namespace

// A telephone receiver, drawn into a square of side s.
void receiver(QPainter &p, qreal s, const QColor &ink)
{
    // Coordinates are fractions of s, so one outline serves the sizes 16, 20 and 22. It starts at
    // the painter's origin: callers translate first to place it.
    QPainterPath path;
    path.moveTo(0.22 * s, 0.12 * s);
    // Two curves form the outer back from upper left to lower right; the straight pieces and the
    // third curve return along the inner side.
    path.cubicTo(0.05 * s, 0.22 * s, 0.1 * s, 0.55 * s, 0.45 * s, 0.82 * s);
    path.cubicTo(0.62 * s, 0.95 * s, 0.82 * s, 0.95 * s, 0.88 * s, 0.8 * s);
    path.lineTo(0.72 * s, 0.64 * s);
    path.lineTo(0.6 * s, 0.7 * s);
    path.cubicTo(0.45 * s, 0.62 * s, 0.36 * s, 0.52 * s, 0.3 * s, 0.4 * s);
    path.lineTo(0.36 * s, 0.28 * s);
    path.closeSubpath();
    // The pen stays off after this, so a caller that goes on to draw lines has to set one again.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(path);
}

// A screen with a pointer, drawn into a square of side s.
void screenGlyph(QPainter &p, qreal s, const QColor &ink)
{
    // The line grows with the glyph: 2 pixels at s = 28, about 1.3 at s = 18.
    p.setPen(QPen(ink, s / 14));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.12 * s, 0.18 * s, 0.76 * s, 0.5 * s), s / 20, s / 20);
    p.drawLine(QPointF(0.5 * s, 0.68 * s), QPointF(0.5 * s, 0.8 * s));
    p.drawLine(QPointF(0.32 * s, 0.82 * s), QPointF(0.68 * s, 0.82 * s));
    // The pointer is a filled shape drawn over the outlined screen, hence the change from pen to
    // brush before it is painted.
    QPainterPath pointer;
    pointer.moveTo(0.45 * s, 0.3 * s);
    pointer.lineTo(0.62 * s, 0.47 * s);
    pointer.lineTo(0.53 * s, 0.48 * s);
    pointer.lineTo(0.58 * s, 0.58 * s);
    pointer.lineTo(0.53 * s, 0.6 * s);
    pointer.lineTo(0.49 * s, 0.5 * s);
    pointer.lineTo(0.45 * s, 0.55 * s);
    pointer.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(pointer);
}

// The call and remote-desktop panes, the request toast, the call, card and location bubbles and
// the history page's paging bar.
void chatPanePictures()
{
    const QString components = QStringLiteral("widget/components/images/");
    save(components + "calling-normal.png", 20, 20, [](QPainter &p) { receiver(p, 20, Qt::white); });
    save(components + "comingpray-call.png", 40, 40, [](QPainter &p) {
        roundedFill(p, QRectF(0, 0, 40, 40), 20, QColor(0x2e, 0xa0, 0x4f));
        // Centres the glyph on the disc: (40 - 22) / 2 = 9. The screen in the next picture is 28
        // wide, which makes 6.
        p.translate(9, 9);
        receiver(p, 22, Qt::white);
    });
    save(components + "comingpray-vnc.png", 40, 40, [](QPainter &p) {
        roundedFill(p, QRectF(0, 0, 40, 40), 20, Blue);
        p.translate(6, 6);
        screenGlyph(p, 28, Qt::white);
    });
    const QList<QPair<QString, QColor>> answers { { "comingpray-agree.png", QColor(0x2e, 0xa0, 0x4f) },
        { "comingpray-agree-hover.png", QColor(0x3c, 0xb4, 0x5e) },
        { "comingpray-agree-pressed.png", QColor(0x24, 0x85, 0x40) }, { "comingpray-cancel.png", Red },
        { "comingpray-cancel-hover.png", QColor(0xf0, 0x3a, 0x48) },
        { "comingpray-cancel-pressed.png", QColor(0xb8, 0x0d, 0x1b) } };
    for (const auto &face : answers)
        save(components + face.first, 60, 24, [&](QPainter &p) { roundedFill(p, QRectF(0.5, 0.5, 59, 23), 4, face.second); });
    save(components + "map-loading.png", 118, 84, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 117, 83), 4, QColor(0xee, 0xf2, 0xf5), QColor(0xd6, 0xdd, 0xe3));
        p.setPen(QPen(QColor(0xc2, 0xcc, 0xd6), 1));
        // Five slanted lines, at x = 20, 44, 68, 92 and 116, each ending 12 further left at the
        // bottom.
        for (int x = 20; x < 118; x += 24)
            p.drawLine(x, 4, x - 12, 80);
        QPainterPath pin;
        pin.addEllipse(QRectF(50, 22, 18, 18));
        pin.moveTo(51, 35);
        pin.lineTo(59, 56);
        pin.lineTo(67, 35);
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawPath(pin.simplified());
        // The white dot shares the centre (59, 31) with the pin's round head.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(55, 27, 8, 8));
    });
    save(components + "bg_mapinfo.png", 302, 180, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 301, 179), 6, Qt::white, QColor(0xd6, 0xdd, 0xe3));
    });
    // The number encodes direction and kind: 0 and 1 point back, 2 and 3 forward, and the outer
    // two, 0 and 3, get the extra bar of the first and last page.
    const QList<QPair<QString, int>> pages { { "firstpage-normal.png", 0 }, { "prepage-normal.png", 1 },
        { "nextpage-normal.png", 2 }, { "lastpage-normal.png", 3 } };
    for (const auto &page : pages)
        save(components + page.first, 20, 20, [&](QPainter &p) {
            const bool back = page.second < 2;
            arrow(p, 10, 10, 4, back ? 90 : 270, Grey);
            if (page.second == 0 || page.second == 3) {
                p.setPen(QPen(Grey, 1.6));
                // The arrow's tip is at x = 8 or 12, so the bar stands 2.5 pixels beyond it on the
                // side it points to.
                const qreal x = back ? 5.5 : 14.5;
                p.drawLine(QPointF(x, 5), QPointF(x, 15));
            }
        });
    save(components + "calendar-normal.png", 20, 20, [](QPainter &p) {
        roundedFill(p, QRectF(3.5, 4.5, 13, 12), 2, Qt::white, Grey);
        p.fillRect(QRectF(3.5, 4.5, 13, 3.5), Grey);
        p.setPen(QPen(Grey, 1.2));
        // drawPoint makes a dot as wide as the pen: three days in the first row, two in the
        // second.
        for (int x : { 7, 10, 13 })
            p.drawPoint(QPointF(x, 11));
        for (int x : { 7, 10 })
            p.drawPoint(QPointF(x, 14));
    });
    const QString delegateImages = QStringLiteral("qml/ekvo/delegate/images/");
    const QList<QPair<QString, QColor>> calls { { "callout.png", Blue }, { "callmissing.png", Red },
        { "callin.png", QColor(0x2e, 0xa0, 0x4f) } };
    for (const auto &kind : calls)
        save(delegateImages + kind.first, 16, 16, [&](QPainter &p) {
            receiver(p, 16, kind.second);
            // Set after the receiver, which leaves the painter without a pen.
            p.setPen(QPen(kind.second, 1.4));
            // The direction hangs on the file name: renaming the outgoing picture in the list
            // above without changing this comparison would turn its arrow round.
            const bool out = kind.first == QLatin1String("callout.png");
            // The shaft is the same for all three. Outgoing calls get the head at its outer end,
            // (15, 1); incoming and missed ones at (10, 6), pointing towards the receiver.
            p.drawLine(QPointF(10, 6), QPointF(15, 1));
            p.drawLine(out ? QPointF(15, 1) : QPointF(10, 6), out ? QPointF(11, 1) : QPointF(14, 6));
            p.drawLine(out ? QPointF(15, 1) : QPointF(10, 6), out ? QPointF(15, 5) : QPointF(10, 2));
        });
}

// A 30 x 30 title-bar button: a light round backdrop with a blue glyph.
void titleButton(const QString &path, const std::function<void(QPainter &)> &glyph)
{
    save(path, 30, 30, [&](QPainter &p) {
        // A radius of 14 on a square of 28 makes the backdrop a circle.
        roundedFill(p, QRectF(1, 1, 28, 28), 14, QColor(0xe8, 0xf1, 0xfb));
        p.setPen(QPen(Blue, 1.6));
        p.setBrush(Qt::NoBrush);
        glyph(p);
    });
}

// Draws with the pen and brush the caller has set. The top right corner is cut off by 4 pixels, so
// r must be wider and higher than that.
void pageGlyph(QPainter &p, const QRectF &r)
{
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - 4, r.top());
    page.lineTo(r.right(), r.top() + 4);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.drawPath(page);
}

// The tab takes 40% of the width and slopes down to the body's edge, 2.5 below the top, at 50%.
// For a folder 15 wide starting at 7.5 the slope runs from x = 13.5 to 15. Pen and brush are the
// caller's.
void folderGlyph(QPainter &p, const QRectF &r)
{
    QPainterPath folder;
    folder.moveTo(r.left(), r.top());
    folder.lineTo(r.left() + r.width() * 0.4, r.top());
    folder.lineTo(r.left() + r.width() * 0.5, r.top() + 2.5);
    folder.lineTo(r.right(), r.top() + 2.5);
    folder.lineTo(r.right(), r.bottom());
    folder.lineTo(r.left(), r.bottom());
    folder.closeSubpath();
    p.drawPath(folder);
}

// The chat tool bar's and title bar's buttons, the circle card's buttons and the recording mark.
void chatToolPictures()
{
    const QString dir = QStringLiteral("widget/components/images/");
    titleButton(dir + "callbtn-normal.png", [](QPainter &p) {
        // Centres a receiver of 16 on the 30 pixel button: (30 - 16) / 2 = 7.
        p.translate(7, 7);
        receiver(p, 16, Blue);
    });
    titleButton(dir + "sendfilebtn-normal.png", [](QPainter &p) {
        pageGlyph(p, QRectF(9.5, 7.5, 11, 15));
        // An upward arrow inside the page: the shaft, then two barbs that meet it at its top, (15,
        // 11).
        p.drawLine(QPointF(15, 18), QPointF(15, 11));
        p.drawLine(QPointF(12.5, 13.5), QPointF(15, 11));
        p.drawLine(QPointF(17.5, 13.5), QPointF(15, 11));
    });
    titleButton(dir + "folderbtn-normal.png", [](QPainter &p) { folderGlyph(p, QRectF(7.5, 9.5, 15, 11)); });
    titleButton(dir + "vncbtn-normal.png", [](QPainter &p) {
        p.translate(6, 6);
        screenGlyph(p, 18, Blue);
    });
    titleButton(dir + "vnchelpbtn-normal.png", [](QPainter &p) {
        p.translate(6, 6);
        screenGlyph(p, 18, Blue);
        // Undoes the shift made for the screen, so the caption's rectangle is again measured from
        // the corner of the button.
        p.resetTransform();
        caption(p, QRect(9, 6, 12, 12), QStringLiteral("?"), Blue, 10);
    });
    titleButton(dir + "filesharebtn-normal.png", [](QPainter &p) {
        folderGlyph(p, QRectF(7.5, 9.5, 15, 11));
        p.drawEllipse(QPointF(15, 16), 2, 2);
    });
    titleButton(dir + "dissolutionbtn-normal.png", [](QPainter &p) { cross(p, QRectF(10, 10, 10, 10), Red, 1.8); });
    titleButton(dir + "quitbtn-normal.png", [](QPainter &p) {
        // Three strokes make a bracket open to the right; the arrow starts inside it and leaves
        // through the opening.
        p.drawLine(QPointF(13, 8.5), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 21.5));
        p.drawLine(QPointF(8.5, 21.5), QPointF(13, 21.5));
        p.drawLine(QPointF(12, 15), QPointF(22, 15));
        p.drawLine(QPointF(19, 12), QPointF(22, 15));
        p.drawLine(QPointF(19, 18), QPointF(22, 15));
    });

    const QColor ink(0x6a, 0x6e, 0x79);
    // The tool bar's counterpart of the capture tools' helper: a 24 x 24 canvas with a grey pen
    // and no fill, which a glyph may change for its own picture.
    const auto tool = [&](const QString &name, const std::function<void(QPainter &)> &glyph) {
        save(dir + name, 24, 24, [&](QPainter &p) {
            p.setPen(QPen(ink, 1.5));
            p.setBrush(Qt::NoBrush);
            glyph(p);
        });
    };
    tool("facebtn-normal.png", [&](QPainter &p) {
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawPoint(QPointF(9, 10));
        p.drawPoint(QPointF(15, 10));
        // Negative angles run clockwise: from 20 degrees below the right end through the bottom to
        // 20 below the left, which makes the mouth smile.
        p.drawArc(QRectF(8, 9, 8, 7), -20 * 16, -140 * 16);
    });
    tool("screenshotbtn-normal.png", [&](QPainter &p) {
        // Two right angles that cross each other, as crop marks do: one opens to the upper right,
        // the other to the lower left.
        p.drawLine(QPointF(7, 3), QPointF(7, 17));
        p.drawLine(QPointF(7, 17), QPointF(21, 17));
        p.drawLine(QPointF(3, 7), QPointF(17, 7));
        p.drawLine(QPointF(17, 7), QPointF(17, 21));
    });
    // Only 10 wide but as high as the tool buttons, so it bypasses the helper with its square
    // canvas.
    save(dir + "arrow_down.png", 10, 24, [&](QPainter &p) { arrow(p, 5, 12, 3, 0, ink); });
    tool("picbtn-normal.png", [&](QPainter &p) {
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 2, 2);
        p.drawPolyline(QPolygonF({ QPointF(5, 17), QPointF(10, 11), QPointF(13, 14), QPointF(15, 12), QPointF(19, 17) }));
        p.drawEllipse(QPointF(16, 9), 1.3, 1.3);
    });
    tool("recordbtn-normal.png", [&](QPainter &p) {
        p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
        // Starts at the left and runs counter-clockwise through the bottom to the right, the
        // holder under the microphone. Its lowest point, y = 17, is where the stem begins.
        p.drawArc(QRectF(6, 7, 12, 10), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
    });
    tool("receiptbtn-normal.png", [&](QPainter &p) {
        p.drawRect(QRectF(3.5, 6.5, 17, 12));
        p.drawPolyline(QPolygonF({ QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5) }));
        // The green pen is for the tick alone; the envelope before it keeps the tool bar's grey.
        p.setPen(QPen(QColor(0x2e, 0xa0, 0x4f), 1.8));
        p.drawPolyline(QPolygonF({ QPointF(13, 17), QPointF(16, 20), QPointF(22, 13) }));
    });
    tool("atbtn-normal.png", [&](QPainter &p) { caption(p, QRect(0, 0, 24, 24), QStringLiteral("@"), ink, 17); });
    save(dir + "msgrecordbtn-normal.png", 18, 18, [&](QPainter &p) {
        p.setPen(QPen(ink, 1.4));
        p.drawEllipse(QPointF(9, 9), 7, 7);
        p.drawLine(QPointF(9, 9), QPointF(9, 5));
        p.drawLine(QPointF(9, 9), QPointF(12, 10.5));
    });
    const QList<QPair<QString, QColor>> arrows { { "sendmsg-arrow.png", Blue },
        { "sendmsg-arrow-hover.png", QColor(0x3d, 0x93, 0xe6) }, { "sendmsg-arrow-pressed.png", DarkBlue } };
    for (const auto &face : arrows)
        save(dir + face.first, 30, 30, [&](QPainter &p) {
            roundedFill(p, QRectF(0.5, 0.5, 29, 29), 3, face.second);
            // Drawn after the face, which would otherwise cover it.
            arrow(p, 15, 15, 4, 0, Qt::white);
        });
    save(dir + "editbtn-normal.png", 20, 20, [&](QPainter &p) {
        p.setPen(QPen(Blue, 1.5));
        // Five strokes, each starting where the last one ended, close the outline of a slanted
        // pencil with its point at the lower left.
        p.drawLine(QPointF(5, 15), QPointF(14, 6));
        p.drawLine(QPointF(14, 6), QPointF(16, 8));
        p.drawLine(QPointF(16, 8), QPointF(7, 17));
        p.drawLine(QPointF(7, 17), QPointF(4, 17.5));
        p.drawLine(QPointF(4, 17.5), QPointF(5, 15));
    });
    save(dir + "adduserbtn-normal.png", 20, 20, [&](QPainter &p) {
        p.setPen(QPen(Blue, 1.5));
        p.drawEllipse(QPointF(8, 7), 3, 3);
        // The upper half of the ellipse gives the shoulders under the head; the plus sign stands
        // to the right of them.
        p.drawArc(QRectF(2.5, 11, 11, 9), 0, 180 * 16);
        p.drawLine(QPointF(15, 9), QPointF(15, 15));
        p.drawLine(QPointF(12, 12), QPointF(18, 12));
    });
    const QString circleButtons = QStringLiteral("qml/ekvo/images/circlebutton/");
    save(circleButtons + "btnsave-normal.png", 44, 22, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 43, 21), 3, Blue);
        caption(p, QRect(0, 0, 44, 22), QStringLiteral("保存"), Qt::white, 12);
    });
    save(circleButtons + "btncancel-normal.png", 44, 22, [](QPainter &p) {
        roundedFill(p, QRectF(0.5, 0.5, 43, 21), 3, Qt::white, QColor(0xc6, 0xc6, 0xc6));
        caption(p, QRect(0, 0, 44, 22), QStringLiteral("取消"), QColor(0x33, 0x33, 0x33), 12);
    });
    save("qml/ekvo/components/images/chattoolbar/chattoolbar-recording.png", 14, 14, [](QPainter &p) {
        // A radius of 6 on a square of 12 gives a round dot.
        roundedFill(p, QRectF(1, 1, 12, 12), 6, Red);
    });
}

// The own devices and the cloud space of 通讯录's 我的空间: a disc of the device's colour with a
// white phone (the own phone, an iPhone, an Android phone), a screen (a computer) or a cloud, the
// size of a colleague's picture.
void devicePictures()
{
    const QString dir = QStringLiteral("qml/ekvo/images/");
    // The common backdrop. It leaves the pen off, so the glyphs that follow set their own before
    // drawing lines.
    auto disc = [](QPainter &p, const QColor &colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(0.5, 0.5, 29, 29));
    };
    auto phone = [&](const QString &name, const QColor &colour, const QString &mark) {
        save(dir + name, 30, 30, [&](QPainter &p) {
            disc(p, colour);
            p.setPen(QPen(Qt::white, 1.6));
            p.setBrush(Qt::NoBrush);
            // The outline is centred on the disc's middle, (15, 15); the short stroke below marks
            // the phone's lower end.
            p.drawRoundedRect(QRectF(10, 6.5, 10, 17), 2, 2);
            p.drawLine(QPointF(13.5, 20.5), QPointF(16.5, 20.5));
            // An empty mark means a phone without a letter, the own phone. Otherwise the letter
            // goes into a box that ends at y = 19, above the stroke.
            if (!mark.isEmpty()) {
                p.setFont(font(7, true));
                p.drawText(QRectF(10, 7, 10, 12), Qt::AlignCenter, mark);
            }
        });
    };
    phone(QStringLiteral("dev-phone.png"), Blue, QString());
    phone(QStringLiteral("dev-ios.png"), QColor(0x6e, 0x6e, 0x73), QStringLiteral("i"));
    phone(QStringLiteral("dev-android.png"), QColor(0x3d, 0xb0, 0x6a), QStringLiteral("A"));
    save(dir + "dev-windows.png", 30, 30, [&](QPainter &p) {
        disc(p, QColor(0x4a, 0x5d, 0x7e));
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(7, 8, 16, 11), 1.5, 1.5);
        // The stand: a post from the lower edge of the screen, then the foot.
        p.drawLine(QPointF(15, 19), QPointF(15, 22));
        p.drawLine(QPointF(11, 22.5), QPointF(19, 22.5));
    });
    save(dir + "myclouddisk/myclouddisk-icon.png", 30, 30, [&](QPainter &p) {
        disc(p, LightBlue);
        QPainterPath cloud;
        // The cloud's parts overlap. Under the default odd-even rule an area covered twice would
        // count as outside and leave holes; with the winding rule it counts as inside.
        cloud.setFillRule(Qt::WindingFill);
        cloud.addEllipse(QRectF(7, 13, 8, 8));
        cloud.addEllipse(QRectF(11, 9, 10, 10));
        cloud.addEllipse(QRectF(17, 13, 7, 7));
        // Fills the space between the circles and gives the cloud a flat base at y = 21, level
        // with the bottom of the left one.
        cloud.addRect(QRectF(11, 16, 9, 5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(cloud.simplified());
    });
}

int main(int argc, char *argv[])
{
    // Read while the application object is constructed, so it must come first; with it the program
    // runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing need this object, so it is created before the first picture and lives
    // until main returns.
    QGuiApplication app(argc, argv);
    if (argc < 2)
        qFatal("usage: drawwidgetpictures <project root>");
    // Has to precede the calls below, since each of them writes under it. A relative root is taken
    // from the working directory.
    g_root = QString::fromLocal8Bit(argv[1]);
    loginPictures();
    logo();
    dialogIcons();
    frameButtons();
    pushButtons();
    styleSheetPictures();
    captureTools();
    mediaPictures();
    chatPanePictures();
    chatToolPictures();
    devicePictures();
    return 0;
}
