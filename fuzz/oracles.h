#pragma once

// What the windows rely on in every decoded record, checked wherever a target decodes one: a host has a
// name to show and is marked invalid exactly when its port is out of range, a record whose port is out of
// range cannot be sent back unchanged and is marked so, and writing a target changes the kind's field only.

#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "proxy/proxyhost.h"
#include "unifi/dnsrecord.h"

namespace norvane::fuzz {

inline void checkHost(const ProxyHost& host)
{
    (void)qHash(host);
    (void)host.destination();
    // The host list, the inspector and the delete confirmation all name a host by domain().
    expect(!host.domain().isEmpty(), "a host without a name to show");
    // The list and the inspector mark a host whose port is out of range, and the editor will not save it as is.
    const bool portInRange = host.forwardPort >= 1 && host.forwardPort <= 65535;
    expect(host.problem().has_value() != portInRange, "a host's port out of range and its mark disagree");
}

inline void checkRecord(const DNSRecord& record)
{
    (void)qHash(record);
    (void)record.recordType();
    (void)record.domainName();
    (void)record.value();
    bool sendable = true;
    try {
        (void)record.payload();
    } catch (const ServiceError&) {
        sendable = false;
    }
    if (record.kind() == DNSRecordKind::srv && !(record.port && *record.port >= 1 && *record.port <= 65535))
        expect(!sendable, "a service record with its port out of range can be sent");
    // Sent back unchanged, a record is held to the gateway's limits only (an SRV port from 0): outside them
    // it is marked invalid and cannot be sent back.
    bool sendableUnchanged = true;
    try {
        (void)record.payload(record);
    } catch (const ServiceError&) {
        sendableUnchanged = false;
    }
    if (record.kind())
        expect(record.problem().has_value() != sendableUnchanged, "a record's mark and its update disagree");
    if (record.kind() == DNSRecordKind::srv && !(record.port && *record.port >= 0 && *record.port <= 65535))
        expect(!sendableUnchanged, "a service record with its port outside the gateway's range can be sent back");

    DNSRecord changed = record;
    changed.setTarget(QStringLiteral("fuzz.example"));
    if (record.kind()) {
        expect(changed.target() == QStringLiteral("fuzz.example"), "the target was not written");
        changed.setTarget(record.target());
        expect(changed == record, "a target write changed another field");
    } else {
        expect(changed == record, "a record without a kind changed on a target write");
    }
}

} // namespace norvane::fuzz
