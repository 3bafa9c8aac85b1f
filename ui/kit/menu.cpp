/*
 * Ties each MenuItem to an entry of FLTK's menu bar by its path. The tick and the greyed state
 * live in FLTK's entry alone, so they are looked up by path at every call, and a path that is not
 * found reads as unticked and disabled. A chosen entry calls notify() on its MenuItem, which runs
 * the click handler.
 */
#include "kit/menu.h"

#include "kit/scale.h"

namespace kit {

void MenuItem::click() {
    if (const Fl_Menu_Item* entry = menu_->find_item(path_.c_str())) menu_->picked(entry);
}

MainMenu::MainMenu(int x, int y, int w, int h) : Fl_Menu_Bar(px(x), px(y), px(w), px(h)) {
    textfont(UiFont);
    textsize(px(12));
    box(FL_FLAT_BOX);
}

MenuItem* MainMenu::addMenu(const std::string& caption) {
    add(caption.c_str(), 0, nullptr, nullptr, FL_SUBMENU);
    return items_.emplace_back(std::make_unique<MenuItem>(*this, caption)).get();
}

bool MenuItem::checked() const {
    const Fl_Menu_Item* entry = menu_->find_item(path_.c_str());
    return entry && entry->value() != 0;
}

MenuItem* MainMenu::addItem(const MenuItem& menu, const std::string& caption, int shortcut) {
    return addEntry(menu, caption, 0, shortcut);
}

void MenuItem::setEnabled(bool enabled) {
    const int index = menu_->find_index(path_.c_str());
    if (index < 0) return;
    const int flags = menu_->mode(index);
    // Only the inactive bit changes, so a tick or a divider on the entry survives.
    menu_->mode(index, enabled ? flags & ~FL_MENU_INACTIVE : flags | FL_MENU_INACTIVE);
}

bool MenuItem::enabled() const {
    const Fl_Menu_Item* entry = menu_->find_item(path_.c_str());
    return entry && entry->active();
}

MenuItem* MainMenu::addCheckItem(const MenuItem& menu, const std::string& caption) {
    return addEntry(menu, caption, FL_MENU_TOGGLE);
}

MenuItem* MainMenu::addEntry(const MenuItem& menu, const std::string& caption, int flags, int shortcut) {
    // "&File" and "&Open" give "&File/&Open". FLTK keeps the item's address, which stays valid
    // while items_ grows because each item has its own allocation.
    auto& item = items_.emplace_back(std::make_unique<MenuItem>(*this, menu.path() + "/" + caption));
    add(item->path().c_str(), shortcut, [](Fl_Widget*, void* data) { static_cast<MenuItem*>(data)->notify(); },
        item.get(), flags);
    return item.get();
}

void MainMenu::addDividerAfter(const MenuItem& item) {
    const int index = find_index(item.path().c_str());
    if (index >= 0) mode(index, mode(index) | FL_MENU_DIVIDER);
}

}  // namespace kit
