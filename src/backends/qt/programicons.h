// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "posix/themeicons.h"

namespace orvanto::posix {
class ApplicationIcons;
}

namespace orvanto::qt {

// The icons of the programs that command lines start, for the menu: an installed application's
// icon, else the icon theme's icon named after the program. Once startReading is called, the
// installed applications are read a few at a time between the events of the application's loop
// (or all at once at the first icon asked for before they are), and then the icons of the
// command lines that prepare names are looked up and made, one per turn, so that neither the
// start nor the first menu waits on them. Icons are kept by command line, at the menu's size.
class ProgramIcons {
public:
    ProgramIcons();
    void startReading();
    // True once the installed applications are read, so that an icon costs no waiting.
    bool ready();
    ~ProgramIcons();
    ProgramIcons(const ProgramIcons&) = delete;
    ProgramIcons& operator=(const ProgramIcons&) = delete;

    // Makes the icons of `commandLines` (the menu's) between events, once the installed
    // applications are read; each replaces what an earlier call named.
    void prepare(std::vector<std::string> commandLines);

    // The icon, or a null icon where none is found.
    QIcon icon(const std::string& commandLine);
    // What a tray host that draws the menu itself can show of it: the icon theme's name, or
    // else the icon as PNG bytes; both empty where there is none.
    struct Exported {
        QString themeName;
        QByteArray png;
    };
    Exported exported(const std::string& commandLine);

private:
    // The installed applications, read for `commandLine`'s program among the menu's.
    const posix::ApplicationIcons& applications(const std::string& commandLine);
    // Adds `commandLine`'s program to those the applications are read for; true when the
    // reading so far did not cover it.
    bool want(const std::string& commandLine);

    void readSome();
    void prepareSoon();
    void prepareOne();
    // Whether the icon theme may have `name`, asked before Qt's look-up, which would load the
    // theme's index for the rest of the day only to find nothing.
    bool themeMayHave(const QString& name);

    std::unique_ptr<posix::ApplicationIcons> applications_;  // made by startReading
    std::vector<std::string> programs_;  // the file names the menu starts, read for
    bool reading_ = false;               // a turn of readSome is due
    QObject reader_;                     // the context of the reading's turns of the event loop
    posix::ThemeIcons themes_;           // looked through when the icons are made
    std::unordered_map<std::string, QIcon> icons_;
    std::vector<std::string> toPrepare_;  // the last still to make first
    bool preparing_ = false;              // a turn of prepareOne is due
    bool releaseWhenPrepared_ = false;    // the reading's freed memory waits for prepareOne
};

}  // namespace orvanto::qt
