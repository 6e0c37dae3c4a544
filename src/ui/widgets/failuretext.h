#pragma once

#include <QString>
#include <exception>

namespace norvane {

// The text a sheet shows for a failed request: a ServiceError's own sentence, otherwise what() as UTF-8.
QString failureText(const std::exception& error);

} // namespace norvane
