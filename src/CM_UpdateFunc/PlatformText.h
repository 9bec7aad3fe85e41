/*
 * Converts between QString and the platform layer's text and paths, using wide strings on Windows
 * and Qt's file name encoding elsewhere.
 */
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

// The platform layer speaks std::u16string and std::filesystem::path; these
// cross that boundary without changing a code unit.
inline std::u16string_view ToU16(const QString& text) {
    // The view borrows the string's buffer, so the string must outlive it and stay unchanged
    // meanwhile.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::filesystem::path ToPath(const QString& fileName) {
#ifdef _WIN32
    return std::filesystem::path(fileName.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
#endif
}

inline QString FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}
