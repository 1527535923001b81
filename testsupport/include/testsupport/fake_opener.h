#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Stands in for the desktop's opener: an "xdg-open" in a folder of its own, put first on PATH for the
// life of the object (the old PATH comes back afterwards), that appends the address it was given to a
// list and opens nothing. The programs start it detached, so a call shows up a moment after it returned.
class FakeOpener
{
public:
    FakeOpener();
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    bool isValid() const { return valid_; }
    // The folder holding the opener: PATH may be narrowed to it alone.
    QString folder() const { return dir_.path(); }
    // The addresses opened so far, in the order their openers wrote them.
    QStringList opened() const;
    // Waits (bounded, a guard against a hang only) until at least `count` addresses came, keeping the
    // application's events going when called on its thread; opened().
    QStringList waitForOpened(int count) const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
    bool valid_ = false;
};

} // namespace testsupport
