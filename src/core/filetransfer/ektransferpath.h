#pragma once

#include "eksdk_global.h"

#include <QString>

EKSDK_BEGIN_NAMESPACE

// Confinement of names that come from a peer or a server before they touch the disk.
class EKSDK_PRIVATE_EXPORT EkTransferPath
{
public:
    // One bare path component: not empty, not "." or "..", no "/" or "\", no NUL.
    static bool isBareName(const QString &name);

    // A name from a peer or a server as the name of one entry of a folder: its last part ("\" is a
    // separator too) as oneLineName gives it, without surrounding blanks; empty when nothing is
    // left or only "." or "..".
    static QString entryName(const QString &name);
    // A name from a peer or a server as the name of one received file: the entry name of name,
    // else that of fallback, else "file", without leading dots (a file the folder view would
    // hide); shortened to NameMax bytes. Names are composed (NFC), so that a name written with
    // combining marks and one with precomposed letters are one name.
    static QString confinedName(const QString &name, const QString &fallback = QString());
    // Every name-to-path step of a name from outside: folder, "/" and the confined name, with
    // native separators; a path directly inside folder whatever the name holds ("..", "/abs",
    // ":res"), its name shortened to what the folder's file system holds. Empty for an empty
    // folder.
    static QString pathInFolder(const QString &folder, const QString &name, const QString &fallback = QString());

    // The text as one line of what it shows: without control characters (C0 and C1, U+0085 and
    // U+009B among them), line and paragraph separators (U+2028, U+2029), and invisible format
    // characters (the bidirectional controls that reorder what is shown around them, zero-width
    // characters, U+FEFF, soft hyphens, tags), the marks that combine invisibly (isInvisibleMark),
    // each run of what draws as blank (drawsAsBlank) as one space. "photo\u202Egpj.desktop" would show as "photopotksed.jpg", "report.pdf\u2028
    // .desktop" as "report.pdf", and 60 spaces or braille blanks push ".desktop" out of sight.
    static QString oneLineName(const QString &text);
    // A character that draws as a blank: a space of any width (U+0020, U+00A0, U+3000, ...) and
    // the letters and symbols with no ink, the Hangul fillers (U+115F, U+1160, U+3164, U+FFA0)
    // and the blank braille pattern (U+2800).
    static bool drawsAsBlank(uint character);
    // A default-ignorable character that is no format character: the marks that combine with
    // nothing visible (U+034F, the variation selectors U+FE00-U+FE0F and U+E0100-U+E01EF, the
    // Mongolian ones, the Khmer inherent vowels) and the reserved ignorable code points (U+2065,
    // U+FFF0-U+FFF8, the rest of the tag plane). Two names
    // that differ by them look the same.
    static bool isInvisibleMark(uint character);

    // The longest name a file system takes, in bytes, where nothing else is known.
    static const int NameMax = 255;
    // The longest name, in bytes, of the file system that holds folder (or its nearest existing
    // parent); NameMax when it cannot be asked.
    static int nameLimit(const QString &folder);
    // The bytes a name takes on disk.
    static int nameBytes(const QString &name);
    // name within maxBytes bytes, its suffix kept and marker put before it: the complete suffix
    // (from the first dot, as "(1)" goes before it in a free name) when that takes at most half the
    // limit, else the last suffix when that does, else none; the rest is cut from its end, whole
    // characters only. A name that fits with the marker is only given the marker.
    static QString fittedName(const QString &name, int maxBytes, const QString &marker = QString());

    // The cleaned absolute path of a folder entry below folder, with "\" taken as a separator and
    // each name on the way as entryName gives it (one line, no surrounding blanks); an empty text
    // when the entry is empty, absolute, names the folder itself or leaves it, or a name on the
    // way is left empty.
    static QString confinedEntryPath(const QString &folder, const QString &relativePath);

    // The form in which the facade lists paths in transfer: every "file://" removed (a local file
    // URL becomes its absolute path), then every "/" replaced by "\".
    static QString listForm(const QString &path);
};

EKSDK_END_NAMESPACE
