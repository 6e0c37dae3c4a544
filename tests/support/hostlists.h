#pragma once

#include <QByteArray>

namespace norvane::test {

// A long host list as a 2.15 server sends it from "nginx/proxy-hosts": every host with the server's extra keys
// (timestamps, owner, caching, HSTS, meta, locations), about 650 bytes each. Host i has the id i, the domain
// "svc-<i>.lab.example.net", the port 8000 + i % 1000, and is disabled when i is a multiple of 7.
inline QByteArray hostList215(int count, int firstId = 1)
{
    QByteArray list = "[";
    list.reserve(qsizetype(count) * 700);
    for (int i = firstId; i < firstId + count; ++i) {
        if (i > firstId)
            list += ',';
        list += R"({"id":)" + QByteArray::number(i)
            + R"(,"created_on":"2026-12-02 10:00:00","modified_on":"2026-12-20 18:30:12","owner_user_id":1,)"
              R"("domain_names":["svc-)"
            + QByteArray::number(i) + R"(.lab.example.net"],"forward_host":"192.168.1.)" + QByteArray::number(i % 250)
            + R"(","forward_port":)" + QByteArray::number(8000 + i % 1000)
            + R"(,"access_list_id":0,"certificate_id":1,"ssl_forced":true,"caching_enabled":false,)"
              R"("block_exploits":true,"advanced_config":"","meta":{"letsencrypt_agree":false,"dns_challenge":false,)"
              R"("nginx_online":true,"nginx_err":null},"allow_websocket_upgrade":true,"http2_support":true,)"
              R"("forward_scheme":"http","enabled":)"
            + (i % 7 ? "true" : "false")
            + R"(,"locations":[],"hsts_enabled":false,"hsts_subdomains":false,"trust_forwarded_proto":false})";
    }
    list += ']';
    return list;
}

} // namespace norvane::test
