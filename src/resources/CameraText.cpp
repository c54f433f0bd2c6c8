#include "CameraText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool Decode(QStringDecoder& decoder, QByteArrayView raw, QString& out)
{
    if (!decoder.isValid())
        return false;
    out = decoder.decode(raw);
    return !decoder.hasError();
}

}  // namespace

QString CameraTextFromBytes(QByteArrayView raw)
{
    // Most fields (addresses, numbers, most names) are ASCII, which reads the same in every
    // one of these: no decoder needed (a search reply has a dozen such fields).
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(raw);
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    if (Decode(utf8, raw, text))
        return text;
    // Without ICU the toolkit has no GB18030 decoder; the bytes are then shown one by one.
    QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
    if (Decode(gb, raw, text))
        return text;
    return QString::fromLatin1(raw);
}

QByteArray CameraTextBytes(const QString& text, const QByteArray& raw)
{
    if (raw.isEmpty())
        return text.toUtf8();
    if (CameraTextFromBytes(raw) == text)
        return raw;
    // Trail bytes of GBK and UTF-8 are never ASCII blanks, so trimming cannot cut a character
    // in half.
    const QByteArray trimmed = raw.trimmed();
    if (CameraTextFromBytes(trimmed) == text.trimmed())
        return trimmed;
    return text.toUtf8();
}
