/*
 * A flat menu model: items in order, each with a command id, a label, an enabled flag and
 * optionally the engine action it came from. Any item whose id is negative counts as a separator.
 * Index-based getters answer -1, an empty string or null when the index is out of range. Id-based
 * ones act on the first item with that id. The handler's default hooks leave the menu as it is and
 * claim no command.
 */
#include "pageshell/context_menu.h"

#include <QAction>

namespace pageshell {

bool MenuModel::Clear()
{
    items_.clear();
    return true;
}

// Negative ids are refused because a negative id marks a separator.
bool MenuModel::AddItem(int commandId, const QString& label)
{
    if (commandId < 0)
        return false;
    Item item;
    item.commandId = commandId;
    item.label = label;
    items_.append(item);
    return true;
}

bool MenuModel::AddSeparator()
{
    items_.append(Item());
    return true;
}

// The item copies the action's text and enabled state at the time it is added; later changes to
// the action are not followed.
bool MenuModel::AddEngineItem(int commandId, QAction* action)
{
    if (!action || !AddItem(commandId, action->text()))
        return false;
    items_.last().enabled = action->isEnabled();
    items_.last().engineAction = action;
    return true;
}

// For an unknown id, GetIndexOf gives -1, which makes RemoveAt return false.
bool MenuModel::Remove(int commandId)
{
    return RemoveAt(GetIndexOf(commandId));
}

bool MenuModel::RemoveAt(int index)
{
    if (index < 0 || index >= items_.size())
        return false;
    items_.removeAt(index);
    return true;
}

// A negative id never matches, so a separator can't be found by id.
int MenuModel::GetIndexOf(int commandId) const
{
    for (int i = 0; i < items_.size(); ++i) {
        if (items_.at(i).commandId == commandId && commandId >= 0)
            return i;
    }
    return -1;
}

int MenuModel::GetCommandIdAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index).commandId : -1;
}

bool MenuModel::IsSeparatorAt(int index) const
{
    return index >= 0 && index < items_.size() && items_.at(index).commandId < 0;
}

QString MenuModel::GetLabelAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index).label : QString();
}

bool MenuModel::SetEnabled(int commandId, bool enabled)
{
    const int index = GetIndexOf(commandId);
    if (index < 0)
        return false;
    items_[index].enabled = enabled;
    return true;
}

bool MenuModel::IsEnabled(int commandId) const
{
    const int index = GetIndexOf(commandId);
    return index >= 0 && items_.at(index).enabled;
}

QAction* MenuModel::GetEngineActionAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index).engineAction.data() : nullptr;
}

void ContextMenuHandler::OnBeforeContextMenu(const BrowserRef&, const ContextMenuParams&, MenuModel&) { }

bool ContextMenuHandler::OnContextMenuCommand(const BrowserRef&, const ContextMenuParams&, int)
{
    return false;
}

} // namespace pageshell
