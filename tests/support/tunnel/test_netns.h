#pragma once

#include <QString>

// A network namespace that exists for the life of this object; its processes are killed
// and the namespace deleted on destruction, also when the test failed half-way.
class TestNetns
{
public:
    explicit TestNetns(const QString &prefix);
    ~TestNetns();
    TestNetns(const TestNetns &) = delete;
    TestNetns &operator=(const TestNetns &) = delete;

    QString name() const { return m_name; }
    bool isValid() const { return m_created; }
    // Runs a command inside the namespace and returns its stdout; *ok tells whether it succeeded.
    QString run(const QStringList &command, bool *ok = nullptr) const;
    // The first link whose name starts with `prefix` (a veth end without its "@peer"), or empty.
    QString linkStartingWith(const QString &prefix) const;
    // The name of the service's WireGuard device in the namespace (vm…), or empty.
    QString tunnelDevice() const { return linkStartingWith(QStringLiteral("vm")); }
    // The /etc/resolv.conf that programs started in the namespace from now on see
    // (ip netns exec mounts /etc/netns/<name>/resolv.conf over it). False if not written.
    bool setResolvConf(const QByteArray &text) const;

private:
    QString m_name;
    bool m_created = false;
};

// The first link in `ip -o link` output whose name starts with `prefix`, or empty.
QString firstLinkStartingWith(const QString &links, const QString &prefix);

// Runs a program, returning stdout; *ok tells whether it exited with 0.
QString runProgram(const QString &program, const QStringList &arguments, bool *ok = nullptr);
