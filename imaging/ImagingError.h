#pragma once
#include <stdexcept>
#include <string>

#include <QString>

namespace imaging {

// Every failure of the picture layer: the message is meant for the user.
class ImagingError : public std::runtime_error {
public:
    explicit ImagingError(const std::string& message) : std::runtime_error(message) {}
    explicit ImagingError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace imaging
