// Building the main window: its actions, the task column, the preview area
// and the option area (each option page is a class of its own). The
// behaviour lives in uMain.cpp (start, end, actions), uMainList.cpp (the
// picture list), uMainPreview.cpp (the panes) and uMainOptions.cpp.
#include "uMain.h"

#include "uOutputPage.h"
#include "uRenamePage.h"
#include "uResizePage.h"
#include "uWatermarkPage.h"
#include "widgets/FormParts.h"
#include "widgets/LinkLabel.h"
#include "widgets/PictureView.h"
#include "widgets/TaskPane.h"
#include "widgets/TopBar.h"
#include "widgets/UiLook.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace orvane {

using form::named;

namespace {

// A menu entry with its own words that does what an action does and follows
// its enabled state.
QAction* proxyAction(QObject* parent, const char* name, const QString& text, QAction* target)
{
    // The new action belongs to the given parent, the menu it is put in, and is deleted with it.
    // It carries its own words but no shortcut, so the keys stay with the target.
    auto* proxy = new QAction(text, parent);
    proxy->setObjectName(QString::fromLatin1(name));
    // The signal connected below reports later changes only, so the state at this moment has to be
    // copied by hand. Without this, a target that starts disabled would get an enabled entry.
    proxy->setEnabled(target->isEnabled());
    QObject::connect(proxy, &QAction::triggered, target, &QAction::trigger);
    // QAction::changed also fires for text, icon or shortcut changes; setting an unchanged enabled
    // state again does nothing, so no filter is needed. Naming the proxy as context ends the
    // connection when the proxy is deleted.
    QObject::connect(target, &QAction::changed, proxy, [proxy, target] { proxy->setEnabled(target->isEnabled()); });
    return proxy;
}

// A QPushButton cannot show an action by itself, so the click and the enabled state are wired by
// hand. Caption and tooltip stay the button's own. For example, ActStart is created disabled, so
// btnStart starts grey and turns usable when UpdateActions finds pictures in the list and nothing
// busy.
void bindButton(QPushButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

} // namespace

// Has to run before buildWindow and buildMenus: they read the action pointers at once, for enabled
// states, tooltips and task items, and the pointers are null until the loop here has filled them.
void TfrmMain::createActions()
{
    // One row for an action. The member field is the address of the window's own pointer, so the
    // loop can store the new action there. The enabled field is just the starting state;
    // UpdateActions later sets the actions that depend on the list or on a run.
    struct Def {
        QAction** member;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
    };
    // A new action needs a row here and a connect below. ActPreview and ActEditPicture start
    // enabled although the list is empty; FormShow calls UpdateActions, which switches them off
    // while there is no picture.
    const Def defs[] = {
        {&ActOpenFiles, "ActOpenFiles", "Open Files", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {&ActSelectFolder, "ActSelectFolder", "Select Folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), true},
        {&ActPicturesList, "ActPicturesList", "Pictures List", {}, true},
        {&ActRemoveSel, "ActRemoveSel", "Remove Selected", QKeySequence(Qt::Key_Delete), false},
        {&ActRemoveAll, "ActRemoveAll", "Remove All", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), false},
        {&ActExit, "ActExit", "Exit", {}, true},
        {&ActStart, "ActStart", "Start Process", QKeySequence(Qt::Key_F9), false},
        {&ActViewLog, "ActViewLog", "View Log", QKeySequence(Qt::CTRL | Qt::Key_L), true},
        {&ActCleanLog, "ActCleanLog", "Clean Log", {}, true},
        {&ActPreview, "ActPreview", "Preview", QKeySequence(Qt::Key_F5), true},
        {&ActHelpManual, "ActHelpManual", "Help Manual", QKeySequence(Qt::Key_F1), true},
        {&ActAbout, "ActAbout", "About...", {}, false},
        {&ActFit, "ActFit", "Fit Picture", {}, true},
        {&ActShrink, "ActShrink", "Shrink Picture", {}, true},
        {&ActStretch, "ActStretch", "Stretch Picture", {}, true},
        {&ActUpdateDesEnView, "ActUpdateDesEnView", "Update DesEnView", {}, true},
        {&ActShowResize, "ActShowResize", "Resize", {}, true},
        {&ActShowWatermark, "ActShowWatermark", "Add watermark", {}, true},
        {&ActShowRename, "ActShowRename", "Rename", {}, true},
        {&ActShowOutput, "ActShowOutput", "Output", {}, true},
        {&ActEditPicture, "ActEditPicture", "Edit Picture", QKeySequence(Qt::Key_F10), true},
        {&actSettingsManager, "actSettingsManager", "Settings Manager", {}, true},
        {&ActShowInFolder, "ActShowInFolder", "Show in Folder", {}, false},
    };
    // The rows are const, but what their member field points to is not, so the loop can still
    // write the window's pointers.
    for (const Def& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setShortcut(d.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(d.enabled);
        // Being the action's parent is not enough for its keys to work: Qt listens for a shortcut
        // only through widgets the action was added to. Adding it to the window makes the key work
        // wherever the focus is inside it.
        addAction(a);
        *d.member = a;
    }
    // F8 opened the viewer before F5 did; both go on working.
    ActPreview->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F8)});
    // Delete removes pictures where pictures are chosen (the list, the task
    // pane), not wherever the focus is (bound in buildMenus).
    removeAction(ActRemoveSel);
    // With this context the key acts when the focus is in a widget the action was added to, or in
    // a child of it. A Delete typed in a text box of an option page therefore edits the text and
    // leaves the list alone.
    ActRemoveSel->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // Shortcuts, menu entries, task items and buttons trigger the action, and the action calls the
    // slot from this one place. A second connect for the same pair would run the slot twice on one
    // click.
    connect(ActOpenFiles, &QAction::triggered, this, &TfrmMain::ActOpenFilesExecute);
    connect(ActSelectFolder, &QAction::triggered, this, &TfrmMain::ActSelectFolderExecute);
    connect(ActPicturesList, &QAction::triggered, this, &TfrmMain::ActPicturesListExecute);
    connect(ActRemoveSel, &QAction::triggered, this, &TfrmMain::ActRemoveSelExecute);
    connect(ActRemoveAll, &QAction::triggered, this, &TfrmMain::ActRemoveAllExecute);
    connect(ActExit, &QAction::triggered, this, &TfrmMain::ActExitExecute);
    // ActStartExecute starts a run only when the output page is already on view. From another page
    // the first trigger just shows that page, and a second one starts the run.
    connect(ActStart, &QAction::triggered, this, &TfrmMain::ActStartExecute);
    connect(ActViewLog, &QAction::triggered, this, &TfrmMain::ActViewLogExecute);
    connect(ActCleanLog, &QAction::triggered, this, &TfrmMain::ActCleanLogExecute);
    connect(ActPreview, &QAction::triggered, this, &TfrmMain::ActPreviewExecute);
    connect(ActAbout, &QAction::triggered, this, &TfrmMain::ActAboutExecute);
    // F1 and the Tutorial link in the top bar end in the same slot.
    connect(ActHelpManual, &QAction::triggered, this, &TfrmMain::lbTutorialClick);
    connect(ActFit, &QAction::triggered, this, &TfrmMain::ActFitExecute);
    connect(ActShrink, &QAction::triggered, this, &TfrmMain::ActShrinkExecute);
    connect(ActStretch, &QAction::triggered, this, &TfrmMain::ActStretchExecute);
    connect(ActUpdateDesEnView, &QAction::triggered, this, &TfrmMain::ActUpdateDesEnViewExecute);
    connect(ActShowResize, &QAction::triggered, this, &TfrmMain::ActShowResizeExecute);
    connect(ActShowWatermark, &QAction::triggered, this, &TfrmMain::ActShowWatermarkExecute);
    connect(ActShowRename, &QAction::triggered, this, &TfrmMain::ActShowRenameExecute);
    connect(ActShowOutput, &QAction::triggered, this, &TfrmMain::ActShowOutputExecute);
    connect(ActEditPicture, &QAction::triggered, this, &TfrmMain::ActEditPictureExecute);
    connect(actSettingsManager, &QAction::triggered, this, &TfrmMain::actSettingsManagerExecute);
    connect(ActShowInFolder, &QAction::triggered, this, &TfrmMain::ActShowInFolderExecute);
}

// The constructor must have created m_list and the actions before this runs, because the option
// area hands the model to the table and the buttons copy action states. bindOptions and the
// selection connection come afterwards, since they need the widgets built here.
void TfrmMain::buildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    plTop = named(new TopBar(this), "plTop");
    root->addWidget(plTop);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildTaskColumn());

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // Height beyond the design's goes three parts to the previews and two to
    // the option area, where the picture list shows more rows.
    right->addWidget(buildPreviewArea(), 3);
    // With the factors 3 and 2, a right column 600 pixels high is split into 360 for the previews
    // and 240 for the options, unless a minimum height inside one of them forces another split.
    right->addWidget(buildOptionArea(), 2);
    body->addLayout(right, 1);
    // The top bar has no stretch factor, so spare height goes to the body.
    root->addLayout(body, 1);

    connect(plTop->lbTutorial, &LinkLabel::clicked, this, &TfrmMain::lbTutorialClick);
    plTop->lbTutorial->setToolTip(look::shortcutHint(QStringLiteral("Tutorial"), ActHelpManual));
    // The link calls the slot directly and so does not depend on the enabled state of ActAbout,
    // which the table above creates disabled.
    connect(plTop->lbAbout, &LinkLabel::clicked, this, &TfrmMain::ActAboutExecute);
}

QWidget* TfrmMain::buildTaskColumn()
{
    auto* column = named(new QWidget(this), "plTaskColumn");
    // The column keeps its width whatever the window's size: at the starting width of 842 pixels,
    // 673 remain for the previews and options, and widening the window benefits only those.
    column->setFixedWidth(169);
    // A plain QWidget does not paint its palette's window colour unless this is on.
    column->setAutoFillBackground(true);
    QPalette pal = column->palette();
    pal.setColor(QPalette::Window, look::taskPane);
    column->setPalette(pal);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Created without a parent because the scroll area takes ownership in setWidget.
    tpMain = named(new TaskPane(), "tpMain");
    auto* scroll = named(new QScrollArea(column), "sbTaskPane");
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order, so the keyboard does not stop on an empty
    // frame.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The pane is resized to the width of the viewport, which is why the horizontal bar can be
    // switched off below. When the groups are taller than the column, the vertical bar appears.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(tpMain);
    scroll->viewport()->setPalette(pal);
    layout->addWidget(scroll, 1);

    const auto glyph = [](const char* name) { return look::picture(QString::fromLatin1(name), 16); };
    xpgFiles = tpMain->addGroup(QStringLiteral("xpgFiles"), QStringLiteral("Files"));
    // FormShow searches tpMain for a child named tiOpenFiles to give it the first keyboard focus.
    // If the name changes here alone, the search finds nothing and the focus is silently not set.
    xpgFiles->addItem(QStringLiteral("tiOpenFiles"), QStringLiteral("Open Files"), ActOpenFiles, glyph("open.svg"));
    xpgFiles->addItem(QStringLiteral("tiSelectFolder"), QStringLiteral("Select a Folder"), ActSelectFolder,
                      glyph("folder.svg"));
    xpgFiles->addItem(QStringLiteral("tiPicturesList"), QStringLiteral("Pictures List"), ActPicturesList,
                      glyph("list.svg"));
    xpgFiles->addItem(QStringLiteral("tiRemoveSel"), QStringLiteral("Remove Selected"), ActRemoveSel,
                      glyph("remove.svg"));
    xpgFiles->addItem(QStringLiteral("tiRemoveAll"), QStringLiteral("Remove All"), ActRemoveAll,
                      glyph("removeall.svg"));

    xpgActions = tpMain->addGroup(QStringLiteral("xpgActions"), QStringLiteral("Actions"));
    // Despite their captions, this item and the next two process nothing: their actions show the
    // matching option page and switch the view to the destination tab.
    tiResize = xpgActions->addItem(QStringLiteral("tiResize"), QStringLiteral("Resize Pictures"), ActShowResize,
                                   glyph("resize.svg"));
    tiWatermark = xpgActions->addItem(QStringLiteral("tiWatermark"), QStringLiteral("Add Watermark"),
                                      ActShowWatermark, glyph("watermark.svg"));
    tiRename = xpgActions->addItem(QStringLiteral("tiRename"), QStringLiteral("Rename Files"), ActShowRename,
                                   glyph("rename.svg"));
    xpgActions->addItem(QStringLiteral("tiOutput"), QStringLiteral("Output Settings"), ActShowOutput,
                        glyph("output.svg"));
    xpgActions->addItem(QStringLiteral("tiStart"), QStringLiteral("Start Process"), ActStart, glyph("start.svg"));

    xpgTools = tpMain->addGroup(QStringLiteral("xpgTools"), QStringLiteral("Tools"));
    xpgTools->addItem(QStringLiteral("tiEditor"), QStringLiteral("Picture Editor"), ActEditPicture,
                      glyph("editor.svg"));
    xpgTools->addItem(QStringLiteral("tiViewLog"), QStringLiteral("View Logs"), ActViewLog, glyph("viewlog.svg"));
    xpgTools->addItem(QStringLiteral("tiCleanLog"), QStringLiteral("Clean Logs"), ActCleanLog,
                      glyph("cleanlog.svg"));

    // The preset strip.
    auto* strip = named(new QWidget(column), "plSettings");
    // The strip has a fixed height and no stretch, so it stays at the bottom of the column while
    // the task pane above takes the rest and scrolls.
    strip->setFixedHeight(58);
    auto* sl = new QVBoxLayout(strip);
    sl->setContentsMargins(12, 4, 12, 6);
    sl->setSpacing(3);
    lbSettings = named(new QLabel(QStringLiteral("Settings:"), strip), "lbSettings");
    lbSettings->setStyleSheet(QStringLiteral("color: white;"));
    lbSettings->setFont(look::uiFont(8, true));
    cbSettingsList = named(new QComboBox(strip), "cbSettingsList");
    cbSettingsList->setAccessibleName(QStringLiteral("Settings"));
    // Keeps a long preset name from widening the box beyond the column: 169 pixels less the two
    // margins of 12 leave 145 for it.
    cbSettingsList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbSettingsList->setToolTip(QStringLiteral("The current settings"));
    lbSettingsManager = named(new LinkLabel(QStringLiteral("Settings Manager"), strip), "lbSettingsManager");
    QFont linkFont = look::uiFont(8);
    linkFont.setUnderline(true);
    lbSettingsManager->setFont(linkFont);
    lbSettingsManager->setStyleSheet(QStringLiteral("color: white;"));
    lbSettingsManager->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sl->addWidget(lbSettings);
    sl->addWidget(cbSettingsList);
    sl->addWidget(lbSettingsManager);
    layout->addWidget(strip, 0);
    connect(lbSettingsManager, &LinkLabel::clicked, actSettingsManager, &QAction::trigger);
    // The activated signal comes from a choice by the user and not from setCurrentIndex in code.
    // Refilling the list or selecting an entry from the program therefore does not run
    // cbSettingsListSelect; with currentIndexChanged it would.
    connect(cbSettingsList, &QComboBox::activated, this, &TfrmMain::cbSettingsListSelect);
    return column;
}

// Tabs and stacked pages are matched by index: 0 is the original, 1 the destination.
// tbPicTabSelected passes the tab's index on to plView, and showDestinationTab relies on the same
// numbers.
QWidget* TfrmMain::buildPreviewArea()
{
    auto* area = named(new QWidget(this), "plPreview");
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* tabStrip = named(new QWidget(area), "plTabs");
    tabStrip->setAutoFillBackground(true);
    QPalette pal = tabStrip->palette();
    pal.setColor(QPalette::Window, look::taskPane);
    tabStrip->setPalette(pal);
    auto* tl = new QHBoxLayout(tabStrip);
    tl->setContentsMargins(6, 4, 6, 0);
    tl->setSpacing(0);
    tbPic = named(new QTabBar(tabStrip), "tbPic");
    // The order of these two calls fixes the indexes 0 and 1, and has to agree with the order in
    // which the panes are added to plView below.
    tbPic->addTab(QStringLiteral("Original "));
    tbPic->addTab(QStringLiteral("Destination"));
    tbPic->setDrawBase(false);
    tbPic->setExpanding(false);
    tbPic->setUsesScrollButtons(false);
    tbPic->setCursor(Qt::PointingHandCursor);
    tbPic->setFont(look::uiFont(8));
    tbPic->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: white; background: #5C88DA; border: 1px solid #2F5FC8; border-bottom: none;"
        " border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 3px 16px 4px 16px;"
        " margin-right: 2px; min-width: 64px; }"
        "QTabBar::tab:selected { background: #0235CE; font-weight: bold; }"
        "QTabBar::tab:hover:!selected { background: #6F98E6; }"));
    tl->addWidget(tbPic);
    tl->addStretch(1);
    layout->addWidget(tabStrip);

    plView = named(new QStackedWidget(area), "plView");
    // Builds one page: the picture above, a line of text 20 pixels high below. The view and hint
    // pointers are taken by reference, so the call fills the window's members, and the page joins
    // plView at once, which makes the order of the calls the order of the pages.
    const auto pane = [this](const char* name, PictureView*& view, const char* viewName, QLabel*& hint,
                             const char* hintName, const QString& text) {
        auto* page = named(new QWidget(plView), name);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(0);
        view = named(new PictureView(page), viewName);
        view->setToolTip(text);
        view->setAccessibleName(text);
        hint = named(new QLabel(text, page), hintName);
        hint->setFixedHeight(20);
        hint->setContentsMargins(8, 0, 8, 0);
        // Lets the user select the line with the mouse and copy it.
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pl->addWidget(view, 1);
        pl->addWidget(hint, 0);
        plView->addWidget(page);
        return page;
    };
    // Has to stay the first call: it gives the source pane index 0, and a QStackedWidget shows the
    // first page it receives.
    spSource = pane("spSource", SrcEnView, "SrcEnView", plSourceHint, "plSourceHint", QStringLiteral("Original picture"));
    spDestination = pane("spDestination", DesEnView, "DesEnView", plDestHint, "plDestHint",
                         QStringLiteral("Destination picture"));
    plSourceHint->setStyleSheet(QStringLiteral("background: #B0CAFF; color: #0235CE;"));
    plDestHint->setStyleSheet(QStringLiteral("background: #3265FE; color: white;"));
    plDestHint->setFont(look::uiFont(8, true));
    plSourceHint->setFont(look::uiFont(8));
    layout->addWidget(plView, 1);

    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged, and the slot would then use plView and the panes before they exist.
    // Selecting the tab that is already current emits nothing, so showDestinationTab causes no
    // refresh in that case.
    connect(tbPic, &QTabBar::currentChanged, this, &TfrmMain::tbPicTabSelected);
    // A double click in either pane opens the current picture's own file in the editor; the
    // destination pane does not open its preview result.
    connect(SrcEnView, &PictureView::doubleClicked, ActEditPicture, &QAction::trigger);
    connect(DesEnView, &PictureView::doubleClicked, ActEditPicture, &QAction::trigger);
    return area;
}

// Builds the stack of option pages and the button strip under it. Unlike the preview panes, these
// pages are selected by widget pointer in showPage, so their order in the stack carries no
// meaning.
QWidget* TfrmMain::buildOptionArea()
{
    auto* area = named(new QWidget(this), "plOptionArea");
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    plOption = named(new QStackedWidget(area), "plOption");
    plOption->setMinimumHeight(173);
    plOption->setFrameShape(QFrame::StyledPanel);

    spPicList = named(new QWidget(plOption), "spPicList");
    auto* ll = new QVBoxLayout(spPicList);
    ll->setContentsMargins(0, 0, 0, 0);
    PictureList = named(new QTableView(spPicList), "PictureList");
    // Setting the model gives the table a new selection model. The constructor connects to that
    // selection model later, so a further setModel call after construction would leave the
    // connection on the old one. The window owns m_list, the table merely shows it.
    PictureList->setModel(m_list);
    PictureList->setShowGrid(true);
    PictureList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be chosen with Ctrl and Shift, and a plain click reduces the selection to
    // one row.
    PictureList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PictureList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list instead of walking its cells.
    PictureList->setTabKeyNavigation(false);
    PictureList->setAccessibleName(QStringLiteral("Pictures"));
    PictureList->setWordWrap(false);
    PictureList->setTextElideMode(Qt::ElideRight);
    PictureList->verticalHeader()->hide();
    PictureList->verticalHeader()->setDefaultSectionSize(18);
    // Rows keep the 18 pixels set above and are not measured by their contents, which also keeps
    // the user from dragging their height.
    PictureList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PictureList->horizontalHeader()->setHighlightSections(false);
    // Otherwise the last visible column would swallow the spare width and lose the width given to
    // it below.
    PictureList->horizontalHeader()->setStretchLastSection(false);
    PictureList->horizontalHeader()->setFixedHeight(20);
    PictureList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    PictureList->setFrameShape(QFrame::NoFrame);
    // Column 0 is left out because it gets no fixed width here. When a run shows the status
    // column, ActStartExecute calls fitColumns to lay the widths out again.
    for (int c = 1; c < PictureListModel::ColumnCount; ++c)
        PictureList->setColumnWidth(c, PictureListModel::fixedWidth(c));
    // The status of each picture appears with the first run.
    PictureList->setColumnHidden(PictureListModel::ColStatus, true);
    // The selection stays visible while the focus is elsewhere.
    QPalette lp = PictureList->palette();
    lp.setColor(QPalette::Inactive, QPalette::Highlight, lp.color(QPalette::Active, QPalette::Highlight));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, lp.color(QPalette::Active, QPalette::HighlightedText));
    PictureList->setPalette(lp);
    // Without this policy a right click would not emit customContextMenuRequested, the signal
    // buildMenus uses to open the list's menu.
    PictureList->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(PictureList);
    plOption->addWidget(spPicList);

    spResize = new TResizePage(plOption);
    spWatermark = new TWatermarkPage(plOption);
    spRename = new TRenamePage(plOption);
    spOutput = new TOutputPage(plOption);
    // The list's type is written out because the four pages are of different classes, and a braced
    // list of unlike pointers gives the compiler no common type to deduce.
    for (QWidget* page : std::initializer_list<QWidget*>{spResize, spWatermark, spRename, spOutput})
        plOption->addWidget(page);
    layout->addWidget(plOption);

    // The button strip with its line on top.
    auto* strip = named(new QWidget(area), "plButtons");
    auto* sl = new QVBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    auto* line = named(new QFrame(strip), "bvButtons");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    sl->addWidget(line);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(10, 5, 8, 6);
    row->setSpacing(8);
    // A starting text; UpdateActions replaces it with the count, for example "Total: 12."
    lbTotal = named(new QLabel(QStringLiteral("Total:  0"), strip), "lbTotal");
    lbTotal->setStyleSheet(QStringLiteral("color: #3265FE;"));
    lbTotal->setFont(look::uiFont(8, true));
    row->addWidget(lbTotal);
    row->addStretch(1);
    // The row layout is not attached to the strip until the end, so the button takes the strip as
    // its parent explicitly. Calls add buttons from left to right, and the stretch before them
    // keeps them at the right edge.
    const auto button = [strip, row](const char* name, const QString& text, const QString& hint) {
        auto* b = named(new QPushButton(text, strip), name);
        b->setFixedSize(75, 25);
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    // The ampersand marks the Alt key of a button: V here, P for Process and E for Exit. A caption
    // change has to keep the three letters different.
    btnPreview = button("btnPreview", QStringLiteral("Pre&view"), look::shortcutHint(QStringLiteral("Preview"), ActPreview));
    btnStart = button("btnStart", QStringLiteral("&Process"), look::shortcutHint(QStringLiteral("Start Process"), ActStart));
    btnExit = button("btnExit", QStringLiteral("&Exit"), QStringLiteral("Exit"));
    bindButton(btnPreview, ActPreview);
    bindButton(btnStart, ActStart);
    // Exit goes through close() and so through closeEvent, which may refuse: while pictures are
    // being added it stops that first, and during a run it asks the user. UpdateActions leaves
    // ActExit alone, so the button also works in those states.
    bindButton(btnExit, ActExit);
    sl->addLayout(row);
    layout->addWidget(strip);
    return area;
}

// Runs after createActions and buildWindow, since it attaches the actions to the list, the task
// pane and both preview panes.
void TfrmMain::buildMenus()
{
    // The picture list's menu.
    pMenuList = named(new QMenu(this), "pMenuList");
    pMenuList->addAction(ActOpenFiles);
    // Where the menu uses the action's own words it takes the action itself; a proxy stands in
    // where the words differ, here "Select a Folder" against "Select Folder".
    pMenuList->addAction(proxyAction(pMenuList, "pmnuSelectFolder", QStringLiteral("Select a Folder"), ActSelectFolder));
    pMenuList->addSeparator();
    pMenuList->addAction(ActRemoveSel);
    pMenuList->addAction(ActRemoveAll);
    pMenuList->addSeparator();
    pMenuList->addAction(ActEditPicture);
    pMenuList->addAction(ActShowInFolder);
    pMenuList->addAction(ActPreview);
    pMenuList->addAction(ActStart);
    // For a scroll area such as the table, the position arrives in viewport coordinates. Mapping
    // it from the table itself would put the menu too high by the 20 pixels of the column header.
    connect(PictureList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuList->popup(PictureList->viewport()->mapToGlobal(pos)); });
    // These two lines complete what createActions began: the action was taken off the window, and
    // Delete now works with the focus in the list or in the task pane. Without them the key would
    // do nothing in either place.
    PictureList->addAction(ActRemoveSel);
    tpMain->addAction(ActRemoveSel);

    // The preview panes' menu.
    pMenuView = named(new QMenu(this), "pMenuView");
    pMenuView->addAction(ActEditPicture);
    pMenuView->addAction(ActPreview);
    pMenuView->addSeparator();
    // The three display modes are applied to both panes, skipping an empty one, so it makes no
    // difference over which pane the menu was opened.
    pMenuView->addAction(proxyAction(pMenuView, "pmnuFit", QStringLiteral("Fit"), ActFit));
    pMenuView->addAction(proxyAction(pMenuView, "pmnuShrink", QStringLiteral("Shrink"), ActShrink));
    pMenuView->addAction(proxyAction(pMenuView, "pmnuStretch", QStringLiteral("Stretch"), ActStretch));
    // Both panes share one menu, owned by the window, so a change to its entries shows in both.
    SrcEnView->setPopupMenu(pMenuView);
    DesEnView->setPopupMenu(pMenuView);
}

} // namespace orvane
