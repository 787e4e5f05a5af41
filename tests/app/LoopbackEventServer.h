// A tiny HTTP server on 127.0.0.1 that records every request and answers
// with a fixed status; enough to watch what the usage reports send.
#pragma once

#include <map>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// One complete request: method and path from the request line, lower-cased headers, and a body of
// exactly Content-Length bytes.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    // The form fields, decoded the way a web server decodes them.
    std::map<QString, QString> formFields() const {
        std::map<QString, QString> fields;
        // Each pair splits at its first '=' sign. A '+' becomes a space before percent-decoding,
        // so an encoded "%2B" stays a plus.
        for (const QByteArray& pair : body.split('&')) {
            const qsizetype equals = pair.indexOf('=');
            QByteArray key = pair.left(equals), value = pair.mid(equals + 1);
            key.replace('+', ' ');
            value.replace('+', ' ');
            fields[QUrl::fromPercentEncoding(key)] = QUrl::fromPercentEncoding(value);
        }
        return fields;
    }
};

class LoopbackEventServer : public QTcpServer {
  public:
    explicit LoopbackEventServer(int status = 200) : status_(status) {
        // Port 0 lets the system pick a free port, which baseAddress then reports. Each accepted
        // socket parses data as it arrives and is deleted after it disconnects.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString baseAddress() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }

    // Runs the event loop until `count` requests arrived or the time is up.
    bool waitForRequests(size_t count, int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (requests.size() < count && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return requests.size() >= count;
    }

    std::vector<RecordedRequest> requests;
    // When set, every request is answered with a 307 redirect to this address.
    QByteArray redirectTo;

  private:
    // Data is added to a buffer kept per socket until the blank line ending the headers and the
    // whole body have arrived. Only then is the request recorded and answered.
    void readFrom(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        RecordedRequest request;
        // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Only lines with a non-empty name before the colon are kept; other lines are skipped.
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // A missing Content-Length header reads as 0, so such a request is complete once its
        // headers end.
        const qsizetype length = request.headers["content-length"].toLongLong();
        // The body starts 4 bytes past headerEnd, after "\r\n\r\n". With headerEnd 100 and length
        // 10, the request waits for 114 bytes.
        if (buffer.size() < headerEnd + 4 + length) return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The buffer is dropped once the request is complete.
        buffers_.erase(socket);
        requests.push_back(request);
        // The reply is a 307 to redirectTo when that is set, and otherwise the fixed status with a
        // two-byte "ok" body. Either way the connection is closed after writing.
        if (!redirectTo.isEmpty())
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status_) +
                          " Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        socket->disconnectFromHost();
    }

    int status_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};
