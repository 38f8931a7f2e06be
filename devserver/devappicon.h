#pragma once

#include <QByteArray>
#include <QImage>

// The picture of a catalogue entry as the stand-in serves it: a rounded tile of the entry's colour,
// a faint glyph of its kind (by the icon's name) and the first character of its caption in white
// on top. The character needs fonts, so a process without a QGuiApplication gets the tile and
// the glyph only.
class DevAppIcon
{
public:
    static constexpr int Side = 72;

    static QImage draw(const QByteArray &caption, const QByteArray &iconName, const QByteArray &color);
    static QByteArray png(const QByteArray &caption, const QByteArray &iconName, const QByteArray &color);
};
