#pragma once

// One target per other kind of the proxy manager (redirection hosts, streams, 404 hosts, access lists): the
// list as the server sends it and as the settings file keeps the demo workspace's, each read, checked and
// written back the way the demo workspace keeps it.

#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxkinds.h"

#include <type_traits>

namespace norvane::fuzz {

// Never a real one: a password that shows up in a written list came from the record.
inline const QString planted = QStringLiteral("fuzz-planted-p\u00e4ssword");

template <typename T> void checkKindRecord(const T& record)
{
    // The list, the inspector and the delete confirmation name a record by displayName().
    expect(!record.displayName().isEmpty(), "a record without a name to show");
    (void)record.problem(nullptr);
    (void)record.problem(&record);
    const QVariantMap values = record.toValues();
    for (const NginxField& field : T::fields())
        (void)field.displayText(values.value(field.key));
    // The editor works on the values and makes the record it saves from them.
    expect(T::fromValues(values) == record, "a record changed on its way through the editor's values");
    (void)NginxCodec::payload(values, T::fields());
    if constexpr (std::is_same_v<T, AccessList>) {
        // The server masks its passwords and sends hints of them: none is kept from what was read.
        for (const AccessListUser& user : record.items)
            expect(user.password.isEmpty(), "an access list kept a password it read");
    }
}

template <typename T> QList<T> readBack(const QByteArray& stored)
{
    try {
        return NginxCollection<T>::fromSettings(stored);
    } catch (const ServiceError&) {
        fail("a written list does not read back");
    }
}

template <typename T> int fuzzKind(const uint8_t* data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    for (const bool wire : { true, false }) {
        QList<T> items;
        try {
            items = wire ? NginxCollection<T>::fromWire(bytes) : NginxCollection<T>::fromSettings(bytes);
        } catch (const ServiceError&) {
            continue;
        }
        for (const T& item : items)
            checkKindRecord(item);
        // What was read is written to the settings file and read back unchanged: the demo workspace keeps
        // its lists this way.
        const QByteArray stored = NginxCollection<T>::toSettings(items);
        const QList<T> again = readBack<T>(stored);
        expect(again == items, "a list changed on its way through the settings file");
        expect(NginxCollection<T>::toSettings(again) == stored, "a list is written differently the second time");
        if constexpr (std::is_same_v<T, AccessList>) {
            // Passwords typed in the editor are sent, never written to the settings file.
            QList<AccessList> typed = items;
            for (AccessList& list : typed)
                for (AccessListUser& user : list.items)
                    user.password = planted;
            const QByteArray written = NginxCollection<AccessList>::toSettings(typed);
            expect(!QString::fromUtf8(written).contains(planted), "an access list's password was written to settings");
            expect(readBack<AccessList>(written) == items, "a list with typed passwords read back otherwise");
        }
    }
    return 0;
}

} // namespace norvane::fuzz
