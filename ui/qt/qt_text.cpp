/*
 * Converts text between code page 932 and QString, going through UTF-16 both ways.
 */
#include "ui/qt/qt_text.h"

#include "core/text/cp932.h"

namespace tidra {

QString ToQString(std::string_view cp932) { return QString::fromStdU16String(Cp932ToUtf16(cp932)); }

std::string FromQString(const QString& text) { return Utf16ToCp932(text.toStdU16String()); }

}  // namespace tidra
