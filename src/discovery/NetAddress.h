#pragma once
// Address and hexadecimal conversions shared by the families' settings commands. Every text
// that goes into a command is checked first: a malformed one is refused rather than wrapped,
// so that a camera never gets half of a settings change.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

using TIp4 = std::array<quint8, 4>;

// Exactly four "."-separated decimal numbers of one to three digits, each 0..255; anything
// else (blanks, signs, empty parts, 256) is refused rather than wrapped into a byte.
std::optional<TIp4> IpToBytes(const QString& text);
// Four bytes as decimal numbers joined by ".", in byte order.
QString BytesToIp(const TIp4& bytes);
bool ValidIp(const QString& text);
// An optional address may also be empty.
bool ValidOptionalIp(const QString& text);

// One-key set (the PC's network for a camera): the camera keeps its host number, the last
// number of cameraIp (0 when it is no address), on the first three numbers of pcIp (0.0.0
// when it is none); its ports become the camera's number (1 unless easy mode counted on) plus
// these bases.
QString OneKeyAddress(const QString& cameraIp, const QString& pcIp);
inline constexpr int kOneKeyHttpPortBase = 81;
inline constexpr int kOneKeyDataPortBase = 554;

// Pairs of hexadecimal digits (either case), high digit first. Refuses an odd length or any
// other character.
std::optional<QByteArray> HexToBytes(const QString& text);
bool AllHex(const QString& text);
// Pairs counted from the end, joined by ":"; a leading odd character is dropped.
QString MacWithColons(const QString& mac);

bool HasLineBreak(const QString& text);
// At most maxBytes of UTF-8, cut before a character that would not fit whole.
QByteArray Utf8Cut(const QString& text, qsizetype maxBytes);
