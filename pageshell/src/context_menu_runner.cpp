/*
 * Builds and shows a page's context menu in three steps. First the engine's standard menu is read
 * into a MenuModel with command ids, then the handler may edit the model, and then a fresh QMenu
 * is built from the model with one action per item. Each action first offers its command to the
 * handler. If the handler does not claim it, the action triggers the engine action it was built
 * from, or else maps a known id to the page's web action. The menu deletes itself when closed.
 */
#include "context_menu_runner.h"

#include "pageshell/pageshell_page.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineContextMenuData>

namespace pageshell {
namespace {

struct EngineCommand
{
    int commandId;
    QWebEnginePage::WebAction action;
};

// Pairs command ids with engine web actions. It is searched both ways: id to action when a command
// runs, and action to id when the standard menu is read.
const EngineCommand engineCommands[] = {
    { MENU_ID_BACK, QWebEnginePage::Back },
    { MENU_ID_FORWARD, QWebEnginePage::Forward },
    { MENU_ID_RELOAD, QWebEnginePage::Reload },
    { MENU_ID_RELOAD_NOCACHE, QWebEnginePage::ReloadAndBypassCache },
    { MENU_ID_STOPLOAD, QWebEnginePage::Stop },
    { MENU_ID_UNDO, QWebEnginePage::Undo },
    { MENU_ID_REDO, QWebEnginePage::Redo },
    { MENU_ID_CUT, QWebEnginePage::Cut },
    { MENU_ID_COPY, QWebEnginePage::Copy },
    { MENU_ID_PASTE, QWebEnginePage::Paste },
    { MENU_ID_SELECT_ALL, QWebEnginePage::SelectAll },
    { MENU_ID_VIEW_SOURCE, QWebEnginePage::ViewSource },
};

// Ids for the standard items that have no engine id (copy link, save image, ...); below every engine
// and program id.
constexpr int firstUnnamedId = 1000;

// Gives NoWebAction for ids not in the table, such as the unnamed ids from firstUnnamedId on.
QWebEnginePage::WebAction webActionOf(int commandId)
{
    for (const EngineCommand& command : engineCommands) {
        if (command.commandId == commandId)
            return command.action;
    }
    return QWebEnginePage::NoWebAction;
}

// Matches by identity against the page's own action objects, and gives -1 when a standard action
// matches no table entry.
int commandIdOf(QWebEnginePage* page, QAction* action)
{
    for (const EngineCommand& command : engineCommands) {
        if (page->action(command.action) == action)
            return command.commandId;
    }
    return -1;
}

// Every menu is typed as page, and flags are added as the data shows: a right-click on selected
// text inside a link gives PAGE|LINK|SELECTION.
ContextMenuParams paramsOf(const QWebEngineContextMenuData& data)
{
    ContextMenuParams params;
    params.position = data.position();
    params.linkUrl = data.linkUrl();
    params.mediaUrl = data.mediaUrl();
    params.selectionText = data.selectedText();
    params.typeFlags = CM_TYPEFLAG_PAGE;
    if (!data.linkUrl().isEmpty())
        params.typeFlags |= CM_TYPEFLAG_LINK;
    if (data.mediaType() != QWebEngineContextMenuData::MediaTypeNone)
        params.typeFlags |= CM_TYPEFLAG_MEDIA;
    if (!data.selectedText().isEmpty())
        params.typeFlags |= CM_TYPEFLAG_SELECTION;
    if (data.isContentEditable())
        params.typeFlags |= CM_TYPEFLAG_EDITABLE;
    return params;
}

} // namespace

void runContextMenu(PageshellPage* page, const std::shared_ptr<ContextMenuHandler>& handler,
    const QPoint& globalPosition, QWidget* parent)
{
    const BrowserRef browser = page->browser();
    const ContextMenuParams params = paramsOf(page->contextMenuData());
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard menu's actions must live as long as the menu that may run them.
    QMenu* standard = page->createStandardContextMenu();
    // Passing its own window flags keeps the standard menu's flags, which setParent would
    // otherwise reset.
    standard->setParent(menu, standard->windowFlags());

    MenuModel model;
    // Standard items that match no table entry get 1000, 1001 and so on, in menu order.
    int nextUnnamedId = firstUnnamedId;
    for (QAction* action : standard->actions()) {
        if (action->isSeparator()) {
            model.AddSeparator();
            continue;
        }
        // Saving the page has no place in an application's window.
        if (action == page->action(QWebEnginePage::SavePage))
            continue;
        const int known = commandIdOf(page, action);
        model.AddEngineItem(known >= 0 ? known : nextUnnamedId++, action);
    }
    handler->OnBeforeContextMenu(browser, params, model);

    // Guarded pointers let a command that fires after the page or its engine action is gone skip
    // them rather than touch a freed object.
    const QPointer<QWebEnginePage> pagePointer(page);
    for (int i = 0; i < model.GetCount(); ++i) {
        if (model.IsSeparatorAt(i)) {
            menu->addSeparator();
            continue;
        }
        const int commandId = model.GetCommandIdAt(i);
        QAction* item = menu->addAction(model.GetLabelAt(i));
        // IsEnabled looks up by id, so if ids repeat, every item with that id takes the first
        // one's state.
        item->setEnabled(model.IsEnabled(commandId));
        const QPointer<QAction> engineAction(model.GetEngineActionAt(i));
        // The menu is the connection's context, so the connection ends when the menu is deleted.
        // The lambda copies browser, params and the id.
        QObject::connect(item, &QAction::triggered, menu, [=] {
            if (handler->OnContextMenuCommand(browser, params, commandId))
                return;
            if (engineAction) {
                engineAction->trigger();
                return;
            }
            const QWebEnginePage::WebAction action = webActionOf(commandId);
            if (pagePointer && action != QWebEnginePage::NoWebAction)
                pagePointer->triggerAction(action);
        });
    }
    menu->popup(globalPosition);
}

} // namespace pageshell
