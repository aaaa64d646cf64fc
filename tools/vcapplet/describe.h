// The description file of the vcapplet command: a text form of `Applet`.
//
// One section (or one entry of a list section) per line, in file order.
// Blank lines and lines starting with "#" are ignored. Tokens are separated
// by blanks; "..." quotes a token; the escapes \\ \" \n \t \xHH work inside
// and outside quotes. A token key=value sets a named field (key="a b" works).
// Numbers are decimal or 0x hex and may be negative. FILE is a path relative
// to the description file's folder; its bytes are used.
//
// Applet level (anywhere):
//   packed                   write a packed "VCZ" applet
//   magic TEXT               magic of the plain stream (default "VCA\x00")
//   packedmagic TEXT         magic of the packed stream (default "VCZ\x00")
//   filler N                 N zero bytes behind the script / packed stream
//   icon W H FLAGS FILE      one icon of the icon block (flags: 1 selected, 2 standard)
//   trailer TEXT             bytes after everything else
//   cut N                    keep only the first N bytes of the output
//
// Sections (tag in brackets):
//   data FILE                       [0]  data area holding the file
//   script FILE [length=N]          [1]  compiled chunk; length overrides the stored size
//   displaysize W H                 [3]
//   displaytitle TEXT               [4]
//   displaycolor RGB                [5]
//   displaypos X Y                  [6]
//   desktop                         [7]
//   version MAJOR MINOR             [10] later declarations are encoded for it
//   title|versionstring|copyright|author|description|identifier TEXT  [11-15, 34]
//   mode N                          [16]
//   backfill kind= start= end= brush= x= y= scale= smooth=   [17]
//   borderless|fixed|sizeable|hidetitlebar N   [18, 19, 20, 21]
//   screensize W H                  [22]
//   screendepth|hidepointer|nomodeswitch|nohide N   [23, 24, 25, 30]
//   scale MODE W H SMOOTH           [28]
//   keepdisplay                     [29]
//   runflags FLAGS [A B C]          [32] A B C are written from 6.0
//   utf8 N                          [35]
//   raw TAG [BYTE...]               any tag byte followed by the bytes (hex)
//
// Lists: consecutive lines of one kind form one section; any other line, or
// a line "end", closes it (so two sections of one kind can follow each other).
//   include FIRST LAST OFFSET FILENAME           [8]
//   include2 FIRST LAST OFFSET FILENAME CHUNK    [27]
//   include3 FIRST LAST OFFSET FILENAME CHUNK    [33] names stored scrambled
//   label NAME VALUE                             [9]
//   constant NAME number VALUE | constant NAME string TEXT   [31]
//   link NAME FILE | linkext NAME FILE | linkempty NAME      [26] stored inline,
//                                    in the data area, or an empty (-2) entry
//   decl TYPE key=value...           [2] one declaration per line
//
// decl TYPE: a number or bgpic brush anim music sample button keydown sprite
// file font display video plugin menu entry iconfile icon appicon directory.
// Keys of every declaration: id, name (the name block, stored with its zero
// byte in the data area), file (its bytes become the linked data), nameoffset namelength dataoffset datasize arga argb line loader adapter
// payload=HEX (replaces the type payload). By type:
//   brush anim sprite: width height x y frames framesperrow alpha fromdisk
//     hardware skiploop deinterlace scalewidth scaleheight smooth display
//   bgpic: fillstyle color gradientend angle texturebrush texturex texturey
//     scalewidth scaleheight smooth gradient=STYLE,CX,CY,BALANCE,BORDER
//     stop=COLOR,POS (repeatable; gradient values in millionths)
//   button: values=A,B,C,D
//   display: bgpic x y width height color flags unused scalewidth scaleheight
//     title dragregion=T,X,Y,W,H sizeregion=T,X,Y,W,H (repeatable) fillstyle
//     gradientend angle texturebrush texturex texturey gradient= stop=
//     reserved1 orientation monitor menu=ID mode desktop scrwidth scrheight
//     scrdepth hidetitlebar backfill=KIND,START,END,BRUSH,X,Y,SCALE,SMOOTH
//     xserver reserved2 reserved3 reserved4 scalefactor=1.5 flags2
//   plugin: num=NAME:VALUE str=NAME:TEXT (repeatable, in order)
//   menu: item=PATH[|ID[|HOTKEY[|FLAGS]]] (repeatable; "/" in PATH nests)
//   icon: brushicon=FLAGS,NORMAL[,SELECTED] fileicon=FLAGS,FILE[,FILE]
//   directory: dirfile=PATH,FILE dirdir=PATH ("/" in PATH nests)
#pragma once

#include <string>

#include "vcapplet/vcapplet.h"

namespace vcapplet {

// Appends the described sections and settings to `applet`. Returns "" or an
// error text "line N: ...".
std::string ParseDescription(const std::string& text, const std::string& baseDir, Applet& applet);

// Reads a whole file; false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& bytes);

}  // namespace vcapplet
