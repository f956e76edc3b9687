/*
 * Appends numbered records until the text reaches the asked size, then closes the array.
 */
#include "large_answer.h"

QByteArray largeJsonAnswer(qsizetype bytes)
{
    QByteArray json = R"({"code":0,"msg":"ok","data":[)";
    // Size is checked before each record, so the last one may overshoot.
    for (int i = 0; json.size() < bytes; ++i) {
        if (i > 0)
            json += ',';
        // Record 3 gets load 11 (111 % 100) and latency 3.25.
        json += QByteArrayLiteral(R"({"id":)") + QByteArray::number(i) + R"(,"name":"node-)" + QByteArray::number(i)
            + R"(.example.net","country":"Schweiz / 瑞士",)" + R"("load":)" + QByteArray::number((i * 37) % 100)
            + R"(,"latency":)" + QByteArray::number(i % 300 + 0.25)
            + R"(,"tags":["wireguard","p2p","streaming"],"location":{"lat":47.37,"lon":8.54},)"
            + R"("note":"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod."})";
    }
    json += "]}";
    return json;
}
