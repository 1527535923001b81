#pragma once

#include "pageshell/browser.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>

class QAction;

namespace pageshell {

// Command ids of the engine's own menu items; programs add their own from MENU_ID_USER_FIRST on.
enum MenuId {
    MENU_ID_BACK = 100,
    MENU_ID_FORWARD = 101,
    MENU_ID_RELOAD = 102,
    MENU_ID_RELOAD_NOCACHE = 103,
    MENU_ID_STOPLOAD = 104,
    MENU_ID_UNDO = 110,
    MENU_ID_REDO = 111,
    MENU_ID_CUT = 112,
    MENU_ID_COPY = 113,
    MENU_ID_PASTE = 114,
    MENU_ID_SELECT_ALL = 116,
    MENU_ID_FIND = 130,
    MENU_ID_PRINT = 131,
    MENU_ID_VIEW_SOURCE = 132,
    MENU_ID_USER_FIRST = 26500,
};

// What the menu is over.
enum ContextMenuTypeFlags {
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1,
    CM_TYPEFLAG_FRAME = 2,
    CM_TYPEFLAG_LINK = 4,
    CM_TYPEFLAG_MEDIA = 8,
    CM_TYPEFLAG_SELECTION = 16,
    CM_TYPEFLAG_EDITABLE = 32,
};

struct ContextMenuParams
{
    int typeFlags = CM_TYPEFLAG_NONE;
    QPoint position;
    QUrl linkUrl;
    QUrl mediaUrl;
    QString selectionText;
};

// The items of a context menu: it starts as the engine's standard menu for what was clicked, the
// program's ContextMenuHandler edits it, and the menu shown is built from it. GUI thread.
class MenuModel
{
public:
    bool Clear();
    int GetCount() const { return items_.size(); }
    bool AddItem(int commandId, const QString& label);
    bool AddSeparator();
    // The first item with that id; false when there is none.
    bool Remove(int commandId);
    bool RemoveAt(int index);
    int GetIndexOf(int commandId) const;
    // -1 for a separator or an index out of range.
    int GetCommandIdAt(int index) const;
    bool IsSeparatorAt(int index) const;
    QString GetLabelAt(int index) const;
    bool SetEnabled(int commandId, bool enabled);
    bool IsEnabled(int commandId) const;

    // Framework use: an item of the engine's standard menu, run by its own action.
    bool AddEngineItem(int commandId, QAction* action);
    QAction* GetEngineActionAt(int index) const;

private:
    struct Item
    {
        int commandId = -1; // -1: separator
        QString label;
        bool enabled = true;
        QPointer<QAction> engineAction;
    };
    QList<Item> items_;
};

// A program's context menus, installed on the client with SetContextMenuHandler. GUI thread.
class ContextMenuHandler
{
public:
    virtual ~ContextMenuHandler() = default;
    virtual void OnBeforeContextMenu(
        const BrowserRef& browser, const ContextMenuParams& params, MenuModel& model);
    // True when the program carried the command out; false lets the engine run its own command.
    virtual bool OnContextMenuCommand(
        const BrowserRef& browser, const ContextMenuParams& params, int commandId);
};

} // namespace pageshell
