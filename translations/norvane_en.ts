<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>norvane::CertificateExpiry</name>
    <message numerus="yes">
        <source>expired %n days ago</source>
        <extracomment>How long ago a certificate expired.</extracomment>
        <translation>
            <numerusform>expired %n day ago</numerusform>
            <numerusform>expired %n days ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n days</source>
        <extracomment>How long until a certificate expires.</extracomment>
        <translation>
            <numerusform>in %n day</numerusform>
            <numerusform>in %n days</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>norvane::CertificateTable</name>
    <message numerus="yes">
        <source>These %n use it: %1. The server leaves them pointing at the deleted certificate, Force SSL included, and nginx may then fail to load their configuration.</source>
        <extracomment>%1 lists what uses the certificate, separated by commas.</extracomment>
        <translation>
            <numerusform>%1 uses it. The server leaves it pointing at the deleted certificate, Force SSL included, and nginx may then fail to load its configuration.</numerusform>
            <numerusform>These %n use it: %1. The server leaves them pointing at the deleted certificate, Force SSL included, and nginx may then fail to load their configuration.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>norvane::HostListPage</name>
    <message numerus="yes">
        <source>%n hosts</source>
        <extracomment>The number of listed hosts.</extracomment>
        <translation>
            <numerusform>%n host</numerusform>
            <numerusform>%n hosts</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>norvane::UniFiDNSView</name>
    <message numerus="yes">
        <source>%n records</source>
        <extracomment>The number of listed DNS records.</extracomment>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>norvane::UniFiStore</name>
    <message numerus="yes">
        <source>UniFi is limiting requests. Trying again in %n seconds…</source>
        <extracomment>The status area, while a request waits out the gateway&apos;s rate limit before it is repeated.</extracomment>
        <translation>
            <numerusform>UniFi is limiting requests. Trying again in %n second…</numerusform>
            <numerusform>UniFi is limiting requests. Trying again in %n seconds…</numerusform>
        </translation>
    </message>
</context>
</TS>
