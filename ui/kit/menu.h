// A main menu bar with menus and items. An "&" in a caption marks the access key.
#pragma once

#include <FL/Fl_Menu_Bar.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls.h"

namespace kit {

class MainMenu;

class MenuItem {
public:
    MenuItem(MainMenu& menu, std::string path) : menu_(&menu), path_(std::move(path)) {}

    void onClick(std::function<void()> handler) { click_.set(std::move(handler)); }
    // As if the user chose the item from the menu.
    void click();
    // "&Menu/&Item", as FLTK names the entry.
    const std::string& path() const { return path_; }
    // The tick of a check item; click() flips it before the handler runs.
    bool checked() const;
    // An item that cannot be chosen is shown greyed.
    void setEnabled(bool enabled);
    bool enabled() const;
    void notify() const { click_.notify(); }

private:
    MainMenu* menu_;
    std::string path_;
    ClickHandler click_;
};

class MainMenu : public Fl_Menu_Bar {
public:
    static constexpr int Height = 20;

    MainMenu(int x, int y, int w, int h);

    MenuItem* addMenu(const std::string& caption);
    // `shortcut` is FLTK's key code (FL_CTRL + 'o'); the menu shows it beside the caption.
    MenuItem* addItem(const MenuItem& menu, const std::string& caption, int shortcut = 0);
    // An item with a tick that each choosing flips; it starts unticked.
    MenuItem* addCheckItem(const MenuItem& menu, const std::string& caption);
    // A line below `item`, before the items that follow it.
    void addDividerAfter(const MenuItem& item);

private:
    MenuItem* addEntry(const MenuItem& menu, const std::string& caption, int flags, int shortcut = 0);

    std::vector<std::unique_ptr<MenuItem>> items_;
};

}  // namespace kit
