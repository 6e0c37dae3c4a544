/*
 * Turns an exception into display text by its dynamic type, with what() as fallback.
 */
#include "widgets/failuretext.h"

#include "common/serviceerror.h"

namespace norvane {

QString failureText(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

} // namespace norvane
