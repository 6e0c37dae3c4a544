#pragma once

#include <QString>
#include <exception>

namespace norvane {

// The one error type of the stores and the credential store. It carries the finished sentence the user
// sees; failures of the platform (network, TLS, JSON) travel as ServiceError too, carrying the
// platform's own description unchanged. Thrown inside coroutines, it is re-thrown where the task is awaited.
class ServiceError : public std::exception
{
public:
    explicit ServiceError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A change sent to a server whose answer was lost: the server may or may not have made it, so a store reads
// what the server holds again before it reports the sentence.
class UnconfirmedChange : public ServiceError
{
public:
    using ServiceError::ServiceError;
};

// What the user reads for a failure: a ServiceError's own sentence, otherwise what() as UTF-8.
inline QString failureText(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->message();
    return QString::fromUtf8(error.what());
}

// The same for a failure kept as a pointer; unknown is the sentence for one that is no std::exception.
inline QString failureText(const std::exception_ptr& failure, const QString& unknown)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return unknown;
    }
}

// A server's own message is shown up to this many characters; a longer one is cut and ends in "…".
inline constexpr qsizetype maxServerMessageLength = 1000;

// The message as it is shown: a runaway one cut at maxServerMessageLength, never between the halves of a pair.
inline QString shownServerMessage(const QString& message)
{
    if (message.size() <= maxServerMessageLength)
        return message;
    qsizetype cut = maxServerMessageLength;
    if (message.at(cut - 1).isHighSurrogate())
        --cut;
    return message.left(cut) + QChar(0x2026);
}

} // namespace norvane
