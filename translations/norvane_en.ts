<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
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
</TS>
