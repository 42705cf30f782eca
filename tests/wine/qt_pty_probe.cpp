// Qt Serial Port's Windows code against COM ports that are pseudo-terminals under wine
// (test harness; cross-built with mingw-w64 against Qt for Windows):
//
//   qt_pty_probe.exe EXCHANGES loop|wait|both COM3 [COM12 ...]
//
// Every port is listed by QSerialPortInfo, opened at 9600 8N1 and its DTR raised; then
// (loop) EXCHANGES lines "PING <port> <n>" go out on all the ports at once, each answered
// "PONG <port> <n>" by pty_peer.py and read through readyRead in the event loop, and/or
// (wait) EXCHANGES more per port through waitForBytesWritten and waitForReadyRead, as the
// program's serial link reads. Every step is printed with the time
// since start; the last line is "PASS ..." or "FAIL ...", the exit status 0 or 1.
// With COMM_EVENT_BRIDGE=path, that DLL (comm_event_bridge.c) is loaded first.
#include <windows.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtSerialPort/QSerialPort>
#include <QtSerialPort/QSerialPortInfo>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QElapsedTimer clock_;

void say(const QString& text) {
    // Flushed line by line, so the last step before a hang or a crash is seen even when the output
    // goes to a pipe or a file.
    std::printf("%7.3f %s\n", clock_.elapsed() / 1000.0, qPrintable(text));
    std::fflush(stdout);
}

// One port and its progress. sent and answered belong to the event-loop round; the waiting round
// counts by itself and shares only pending, the bytes received that do not yet make a whole line.
struct Link {
    QString name;
    std::unique_ptr<QSerialPort> port;
    int sent = 0;
    int answered = 0;
    QByteArray pending;
    bool failed = false;
};

QByteArray ping(const Link& link, int n) {
    return "PING " + link.name.toLatin1() + ' ' + QByteArray::number(n) + '\n';
}

// Without the newline that ping has, because the readers cut it off before they compare: "PING
// COM3 0\n" is answered by "PONG COM3 0".
QByteArray pong(const Link& link, int n) {
    return "PONG " + link.name.toLatin1() + ' ' + QByteArray::number(n);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    clock_.start();
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: qt_pty_probe EXCHANGES loop|wait|both COM3 [COM12 ...]\n");
        return 2;
    }
    const int exchanges = arguments.at(1).toInt();
    // A word other than "loop" and "wait" leaves both flags true, so it runs both rounds.
    const bool through_loop = arguments.at(2) != "wait";
    const bool through_waits = arguments.at(2) != "loop";
    const QString bridge = qEnvironmentVariable("COMM_EVENT_BRIDGE");
    // Loaded before the first use of a serial port below. wchar_t has 16 bits on Windows, so the
    // UTF-16 text can be passed as it is. A failed load ends with 2, as wrong usage does, apart
    // from the 1 of a failed test.
    if (!bridge.isEmpty()) {
        const bool loaded =
            LoadLibraryW(reinterpret_cast<const wchar_t*>(bridge.utf16())) != nullptr;
        say("comm event bridge " + bridge + (loaded ? ": loaded" : ": NOT loaded"));
        if (!loaded) return 2;
    }
    int failures = 0;

    QStringList listed;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) listed << info.portName();
    say("listed: " + listed.join(' '));

    std::vector<Link> links;
    for (int i = 3; i < arguments.size(); ++i) {
        Link link;
        link.name = arguments.at(i);
        if (!listed.contains(link.name)) {
            say(link.name + ": not listed");
            // Counted as a failure, but the port is still opened: listing and opening are judged
            // separately.
            ++failures;
        }
        link.port = std::make_unique<QSerialPort>(link.name);
        link.port->setBaudRate(QSerialPort::Baud9600);
        link.port->setDataBits(QSerialPort::Data8);
        link.port->setParity(QSerialPort::NoParity);
        link.port->setStopBits(QSerialPort::OneStop);
        link.port->setFlowControl(QSerialPort::NoFlowControl);
        say(link.name + ": opening");
        if (!link.port->open(QIODevice::ReadWrite)) {
            say(link.name + ": open failed: " + link.port->errorString());
            ++failures;
            // A port that did not open never enters links, so neither round waits for it; the
            // failure is already counted.
            continue;
        }
        say(link.name + ": open");
        // Comes after open, since the call needs an open port. A failure counts, yet the port goes
        // on to the exchanges.
        if (!link.port->setDataTerminalReady(true)) {
            say(link.name + ": DTR failed: " + link.port->errorString());
            ++failures;
        }
        // The lines are only printed; no state of theirs counts as a failure.
        const QSerialPort::PinoutSignals lines = link.port->pinoutSignals();
        say(link.name + QStringLiteral(": lines DTR %1 RTS %2 DSR %3 CTS %4 CD %5")
                            .arg(bool(lines & QSerialPort::DataTerminalReadySignal))
                            .arg(bool(lines & QSerialPort::RequestToSendSignal))
                            .arg(bool(lines & QSerialPort::DataSetReadySignal))
                            .arg(bool(lines & QSerialPort::ClearToSendSignal))
                            .arg(bool(lines & QSerialPort::DataCarrierDetectSignal)));
        links.push_back(std::move(link));
    }

    // Through the event loop, all the ports at once; an answer has 5 s to come.
    int open = 0;
    // The handlers keep references to elements of links, so they are connected only now that the
    // vector has stopped growing. With "wait", open stays 0, and that is what skips the rest of
    // this round.
    for (Link& link : links) {
        if (!link.port->isOpen() || !through_loop) continue;
        ++open;
        QObject::connect(link.port.get(), &QSerialPort::readyRead, link.port.get(),
                         [&link, exchanges] {
                             link.pending += link.port->readAll();
                             int newline;
                             // One readyRead may bring part of a line or several lines; an
                             // unfinished one stays in pending for the next call.
                             while ((newline = link.pending.indexOf('\n')) >= 0) {
                                 const QByteArray line = link.pending.left(newline);
                                 link.pending.remove(0, newline + 1);
                                 // answered is also the number of the next answer due, so answers
                                 // must come in order. A wrong line fails the port and neither
                                 // advances the count nor sends another PING.
                                 if (line != pong(link, link.answered)) {
                                     say(link.name + ": unexpected " + QString::fromLatin1(line));
                                     link.failed = true;
                                     continue;
                                 }
                                 ++link.answered;
                                 // Each right answer releases one PING, so a port has one under
                                 // way at a time. With 3 exchanges, sent is 1 after the first
                                 // write, answers 0 and 1 send numbers 1 and 2, and answer 2 sends
                                 // nothing.
                                 if (link.sent < exchanges)
                                     link.port->write(ping(link, link.sent++));
                             }
                         });
    }
    QTimer check;
    // No total can be -1, so the first tick counts as progress and starts the 5 s afresh.
    int last_total = -1;
    QElapsedTimer since_progress;
    since_progress.start();
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        int total = 0;
        bool done = true;
        for (const Link& link : links) {
            if (!link.port->isOpen()) continue;
            // Summed over the ports: an answer on one of them renews the time for all, and the
            // round gives up only after 5 s without a new answer anywhere.
            total += link.answered;
            done = done && link.answered == exchanges;
        }
        if (total != last_total) {
            last_total = total;
            since_progress.restart();
        }
        if (done || since_progress.elapsed() > 5000) app.quit();
    });
    if (open)
        say(QStringLiteral("event loop: %1 exchanges on %2 port(s)").arg(exchanges).arg(open));
    // The first PING of each port starts its chain; the handler above sends the others.
    for (Link& link : links)
        if (open && link.port->isOpen() && exchanges > 0) link.port->write(ping(link, link.sent++));
    check.start(50);
    if (open) app.exec();
    check.stop();
    for (Link& link : links) {
        if (!open || !link.port->isOpen()) continue;
        say(QStringLiteral("%1: event loop %2/%3 answers")
                .arg(link.name)
                .arg(link.answered)
                .arg(exchanges));
        // A port that got all its answers still fails if a stray line came between them.
        if (link.answered != exchanges || link.failed) ++failures;
        // waitForReadyRead emits readyRead too. A handler still connected would take the bytes
        // with readAll, and the waiting round would find none.
        QObject::disconnect(link.port.get(), &QSerialPort::readyRead, nullptr, nullptr);
    }

    // Through waitForReadyRead, one port after another; 3 s for each answer.
    for (Link& link : links) {
        if (!link.port->isOpen() || !through_waits) continue;
        // Assigned, not appended: what the event-loop round left in pending or in the port is
        // dropped.
        link.pending = link.port->readAll();
        int answered = 0;
        for (int n = 0; n < exchanges; ++n) {
            // Numbers from 100000 keep a late answer of the first round, which counts from 0, from
            // passing for one of these.
            const QByteArray expected = pong(link, 100000 + n);
            link.port->write(ping(link, 100000 + n));
            link.port->waitForBytesWritten(3000);
            int newline;
            // The answer may have come in during waitForBytesWritten already.
            for (;;) {
                // Read before waiting, because waitForReadyRead returns only for new bytes; with
                // the answer already buffered it would sit out its 3 s. Each partial arrival
                // starts another wait of 3 s.
                link.pending += link.port->readAll();
                newline = link.pending.indexOf('\n');
                if (newline >= 0 || !link.port->waitForReadyRead(3000)) break;
            }
            if (newline < 0 || link.pending.left(newline) != expected) {
                say(link.name + ": waitForReadyRead: no answer to exchange " + QString::number(n) +
                    " (" + link.port->errorString() + ")");
                // The first missing or wrong answer ends this port's round, and the shortfall in
                // answered counts as one failure below.
                break;
            }
            link.pending.remove(0, newline + 1);
            ++answered;
        }
        say(QStringLiteral("%1: waitForReadyRead %2/%3 answers")
                .arg(link.name)
                .arg(answered)
                .arg(exchanges));
        if (answered != exchanges) ++failures;
    }

    for (Link& link : links)
        if (link.port->isOpen()) link.port->close();
    // The port count covers only those that opened, while failures also includes those that did
    // not. One port can add several failures, such as not listed and then failed to open.
    say(QStringLiteral("%1 %2 port(s), %3 exchange(s) each way, %4 failure(s)")
            .arg(failures ? "FAIL" : "PASS")
            .arg(links.size())
            .arg(exchanges)
            .arg(failures));
    return failures ? 1 : 0;
}
