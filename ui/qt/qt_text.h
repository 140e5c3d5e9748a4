#pragma once
// The one bridge between the core's texts (code page 932) and Qt's strings.

#include <QString>
#include <string>
#include <string_view>

namespace tidra {

QString ToQString(std::string_view cp932);
std::string FromQString(const QString& text);

}  // namespace tidra
