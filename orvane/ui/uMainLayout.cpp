// Building the main window: its actions, the task column, the preview area
// and the option pages. The behaviour lives in uMain.cpp and uMainOptions.cpp.
#include "uMain.h"

#include "widgets/ColorSwatch.h"
#include "widgets/FileEdit.h"
#include "widgets/LinkLabel.h"
#include "widgets/PictureView.h"
#include "widgets/TMenuBtn.h"
#include "widgets/TaskPane.h"
#include "widgets/TopBar.h"
#include "widgets/UiLook.h"

#include "orvane/engine/JobSettings.h"
#include "orvane/engine/WatermarkMacros.h"

#include "imaging/FormatRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace orvane {

namespace {

// Returns the pointer it was given with its concrete type intact, so a widget can be created,
// named and stored in a member in one expression without a cast. It takes no ownership; the parent
// passed to the widget's constructor does that. The name should be plain Latin-1 text, because
// that is how it is decoded.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The label belongs to the parent it is created with. The returned pointer is for placing it in a
// layout and for later changes to its text or state.
QLabel* caption(QWidget* parent, const char* name, const QString& text)
{
    auto* l = named(new QLabel(text, parent), name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// The order of the items becomes the index of the entries, so a stored index keeps its meaning
// only while the list keeps its order. A minWidth of 0 leaves the box without a minimum of its
// own.
QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& items, int minWidth = 0)
{
    auto* c = named(new QComboBox(parent), name);
    c->addItems(items);
    c->setMaxVisibleItems(20);
    if (minWidth > 0)
        c->setMinimumWidth(minWidth);
    // With this policy the size hint ignores the length of the entries, so a long one cannot widen
    // the page. The width then comes from minWidth and the layout's stretch factors, which is why
    // the callers pass a minimum that suits their page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// A new spin box starts at 0, and setRange moves that value into the range if it lies outside. A
// field with the range 2 to 9999 therefore starts at 2, while one from -360 to 360 stays at 0.
// This happens before the caller has the pointer, so no slot of the window can see the change.
QSpinBox* spinField(QWidget* parent, const char* name, int lo, int hi, int width = 64)
{
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setFixedWidth(width);
    s->setAlignment(Qt::AlignRight);
    return s;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name);
}

// The Output page's captions share one width, so the per-format box lines up
// with the boxes above it.
constexpr int kOutputCaptionWidth = 100;

// Constructing the grid with the page installs it as that page's layout. A widget takes one
// layout, so call this once for a page and nest further rows inside the grid. The shared margins
// and spacing keep the option pages aligned with one another when the user switches between them.
QGridLayout* pageGrid(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    return grid;
}

// A menu entry with its own words that does what an action does and follows
// its enabled state.
QAction* proxyAction(QObject* parent, const char* name, const QString& text, QAction* target)
{
    // The parent owns the proxy, so one made for a menu is deleted along with that menu.
    auto* proxy = new QAction(text, parent);
    proxy->setObjectName(QString::fromLatin1(name));
    // The changed signal reports later changes only, so the starting state has to be copied here.
    // Without this line a proxy of a disabled target would look enabled until the target next
    // changed.
    proxy->setEnabled(target->isEnabled());
    QObject::connect(proxy, &QAction::triggered, target, &QAction::trigger);
    // The signal fires for a change of text or icon as well, so the handler reads the enabled
    // state again instead of assuming it flipped. Passing the proxy as the context object drops
    // the connection when the proxy is deleted, so the captured pointer is not used afterwards.
    QObject::connect(target, &QAction::changed, proxy, [proxy, target] { proxy->setEnabled(target->isEnabled()); });
    return proxy;
}

// Ties a button to an action the way proxyAction ties a menu entry: the state is copied once, then
// followed, and a click triggers the action. The button keeps its own caption and tooltip. The
// action is dereferenced at once, so createActions must have run before.
void bindButton(QPushButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

// The logo box's filter: everything first, then every kind Orvane reads.
QStringList logoFilters()
{
    QStringList filters{QStringLiteral("All files (*.*)")};
    QStringList all;
    // Each readable format adds one filter line and also feeds its patterns into the combined
    // list. A format with the extensions jpg and jpeg yields "*.jpg *.jpeg" in brackets after its
    // name.
    for (const imaging::FormatInfo& f : imaging::formats()) {
        // A format without extensions would produce a filter with empty brackets, so it is left
        // out along with the formats that are not flagged as readable.
        if (!f.orvaneRead || f.extensions.isEmpty())
            continue;
        // The registry's extensions are expected without a leading dot, since the dot is added
        // together with the asterisk.
        QStringList patterns;
        for (const QString& ext : f.extensions)
            patterns << QStringLiteral("*.") + ext;
        all << patterns;
        // Both values go into one arg call, so a percent sign followed by a digit in the first
        // value cannot be taken for a placeholder by the second.
        filters << QStringLiteral("%1 (%2)").arg(f.name, patterns.join(QLatin1Char(' ')));
    }
    // The combined entry can be built only after the loop has gathered the patterns, yet it
    // belongs in second place. Inserting at index 1 is valid even if no format qualified, because
    // the "All files" entry is already there.
    filters.insert(1, QStringLiteral("All pictures (%1)").arg(all.join(QLatin1Char(' '))));
    return filters;
}

} // namespace

// Fills the window's action members from one table and then connects them to their slots. It has
// to run before buildWindow and buildMenus: the task items, buttons, links and menu proxies take
// these pointers as they are at that moment, and bindButton and proxyAction dereference them. To
// add an action, declare the member and slot in the header, then add a table row and a connect
// line here.
void TfrmMain::createActions()
{
    struct Def {
        // The address of the window's member, not its value, because the action does not exist yet
        // when the table is built. The loop below stores the new action through it.
        QAction** member;
        const char* name;
        // The action's own text, shown where the action itself is put into a menu. Task items,
        // buttons and proxy entries bring their own words, so a change here does not reach them.
        const char* caption;
        QKeySequence shortcut;
        // The state at start-up only. Whatever is disabled here also starts disabled in the
        // buttons and proxies made from it, since they copy the state when they are bound.
        bool enabled;
    };
    const Def defs[] = {
        {&ActOpenFiles, "ActOpenFiles", "Open Files", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {&ActSelectFolder, "ActSelectFolder", "Select Folder", {}, true},
        {&ActPicturesList, "ActPicturesList", "Pictures List", {}, true},
        {&ActRemoveSel, "ActRemoveSel", "Remove Selected", {}, false},
        {&ActRemoveAll, "ActRemoveAll", "Remove All", {}, false},
        {&ActExit, "ActExit", "Exit", {}, true},
        {&ActStart, "ActStart", "Start Process", QKeySequence(Qt::Key_F9), false},
        {&ActViewLog, "ActViewLog", "View Log", {}, true},
        {&ActCleanLog, "ActCleanLog", "Clean Log", {}, true},
        {&ActPreview, "ActPreview", "Preview", QKeySequence(Qt::Key_F8), true},
        {&ActHelpManual, "ActHelpManual", "Help Manual", QKeySequence(Qt::Key_F1), false},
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
    };
    for (const Def& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        // An empty key sequence, written as {} in the table, leaves the action without a shortcut.
        a->setShortcut(d.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(d.enabled);
        // A shortcut works only if its action has been added to a widget. Adding it to the window
        // makes F8, F9, F10 and Ctrl+O available while the window is active, whichever option page
        // is on view and whether or not a menu has been opened.
        addAction(a);
        *d.member = a;
    }
    // These connections read the members, so they must stay below the loop that fills them.
    connect(ActOpenFiles, &QAction::triggered, this, &TfrmMain::ActOpenFilesExecute);
    connect(ActSelectFolder, &QAction::triggered, this, &TfrmMain::ActSelectFolderExecute);
    connect(ActPicturesList, &QAction::triggered, this, &TfrmMain::ActPicturesListExecute);
    connect(ActRemoveSel, &QAction::triggered, this, &TfrmMain::ActRemoveSelExecute);
    connect(ActRemoveAll, &QAction::triggered, this, &TfrmMain::ActRemoveAllExecute);
    connect(ActExit, &QAction::triggered, this, &TfrmMain::ActExitExecute);
    connect(ActStart, &QAction::triggered, this, &TfrmMain::ActStartExecute);
    connect(ActViewLog, &QAction::triggered, this, &TfrmMain::ActViewLogExecute);
    connect(ActCleanLog, &QAction::triggered, this, &TfrmMain::ActCleanLogExecute);
    connect(ActPreview, &QAction::triggered, this, &TfrmMain::ActPreviewExecute);
    connect(ActAbout, &QAction::triggered, this, &TfrmMain::ActAboutExecute);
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
}

// Builds the widget tree from the outside in: the top bar, then the task column at the left, and
// to its right the preview area above the option area. It expects createActions to have run and
// m_list to exist, since the task items and buttons need the actions and the table takes the
// model. buildMenus comes later, because it attaches its menus to widgets made here.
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
    // The preview has stretch 1 and the option area 0, so extra window height goes to the pictures
    // while the option pages keep their fixed height.
    right->addWidget(buildPreviewArea(), 1);
    right->addWidget(buildOptionArea(), 0);
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    connect(plTop->lbTutorial, &LinkLabel::clicked, this, &TfrmMain::lbTutorialClick);
    // The link calls the slot directly rather than triggering ActAbout. That action starts
    // disabled, and triggering a disabled action does nothing, so a link routed through it would
    // not respond in the starting state.
    connect(plTop->lbAbout, &LinkLabel::clicked, this, &TfrmMain::ActAboutExecute);
}

// Stacks the scrolling task pane above a fixed strip with the preset list. The entries are handed
// their actions, so the action members must already be set. The caller places the returned column
// in its layout.
QWidget* TfrmMain::buildTaskColumn()
{
    auto* column = named(new QWidget(this), "plTaskColumn");
    column->setFixedWidth(169);
    // A plain child widget does not paint its own background by default. Without this flag the
    // window colour set in the palette below would have no visible effect.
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
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the pane follow the width of the viewport. The horizontal scroll bar is switched off
    // below, so a pane that kept its own width could be cut off with no way to reach the rest.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(tpMain);
    // The viewport is a widget of its own, so it is given the column's palette as well; otherwise
    // a stretch not covered by the pane could show a different colour.
    scroll->viewport()->setPalette(pal);
    layout->addWidget(scroll, 1);

    const auto glyph = [](const char* name) { return look::picture(QString::fromLatin1(name), 16); };
    xpgFiles = tpMain->addGroup(QStringLiteral("xpgFiles"), QStringLiteral("Files"));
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
    // The returned item is kept for these three entries so that they can be reached after the
    // window is built. For the other entries the return value is dropped, and they work through
    // the action they were given.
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
    // The strip sits outside the scroll area and has stretch 0, so the preset list stays in view
    // however far the tasks above are scrolled.
    strip->setFixedHeight(58);
    auto* sl = new QVBoxLayout(strip);
    sl->setContentsMargins(12, 4, 12, 6);
    sl->setSpacing(3);
    lbSettings = named(new QLabel(QStringLiteral("Settings:"), strip), "lbSettings");
    lbSettings->setStyleSheet(QStringLiteral("color: white;"));
    lbSettings->setFont(look::uiFont(8, true));
    cbSettingsList = named(new QComboBox(strip), "cbSettingsList");
    // Takes the focus on a click but not through the Tab key, so moving through the option fields
    // by keyboard does not stop at the preset list.
    cbSettingsList->setFocusPolicy(Qt::ClickFocus);
    // The column is fixed at 169 pixels, so a long preset name must not be allowed to ask for more
    // width.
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
    // The activated signal comes from a choice made by the user, not from changes made by code.
    // Filling the list or selecting an entry in code therefore does not call the slot;
    // currentIndexChanged would call it in both cases.
    connect(cbSettingsList, &QComboBox::activated, this, &TfrmMain::cbSettingsListSelect);
    return column;
}

// Builds a tab bar over a stack of two panes, each a picture view with an information line below
// it. The tabs and the stack are separate widgets and nothing here links their indexes; the tab's
// slot is what reacts to a selection.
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
    // Tab 0 is the original and tab 1 the destination, the same order in which the two panes enter
    // plView below. Keep both orders in step if a tab is added or moved.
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
    // Creates one pane and hands back three pointers: the page as the return value, the view and
    // the line below it through the reference parameters. The given text serves as the view's
    // tooltip and as the first content of the line. Because the page is added to the stack here,
    // the order of the calls sets the page index: source 0, destination 1.
    const auto pane = [this](const char* name, PictureView*& view, const char* viewName, QLabel*& hint,
                             const char* hintName, const QString& text) {
        auto* page = named(new QWidget(plView), name);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(0);
        view = named(new PictureView(page), viewName);
        view->setToolTip(text);
        hint = named(new QLabel(text, page), hintName);
        // The fixed height keeps the picture area from changing size when the text in the line
        // changes.
        hint->setFixedHeight(20);
        hint->setContentsMargins(8, 0, 8, 0);
        // Lets the user mark and copy the text shown in the line.
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pl->addWidget(view, 1);
        pl->addWidget(hint, 0);
        plView->addWidget(page);
        return page;
    };
    spSource = pane("spSource", SrcEnView, "SrcEnView", plSourceHint, "plSourceHint", QStringLiteral("Original picture"));
    spDestination = pane("spDestination", DesEnView, "DesEnView", plDestHint, "plDestHint",
                         QStringLiteral("Destination picture"));
    plSourceHint->setStyleSheet(QStringLiteral("background: #B0CAFF; color: #0235CE;"));
    plDestHint->setStyleSheet(QStringLiteral("background: #3265FE; color: white;"));
    plDestHint->setFont(look::uiFont(8, true));
    plSourceHint->setFont(look::uiFont(8));
    layout->addWidget(plView, 1);

    // Connected after the tabs have been added. The first tab added to an empty bar becomes the
    // current one and emits currentChanged, which would otherwise call the slot while the panes
    // and option pages do not exist yet.
    connect(tbPic, &QTabBar::currentChanged, this, &TfrmMain::tbPicTabSelected);
    connect(SrcEnView, &PictureView::doubleClicked, ActEditPicture, &QAction::trigger);
    connect(DesEnView, &PictureView::doubleClicked, ActEditPicture, &QAction::trigger);
    return area;
}

// Builds the stack of five pages, the picture list first and then the four option pages, with the
// button strip below it. The strip is outside the stack, so the total and the three buttons stay
// visible on whichever page is shown.
QWidget* TfrmMain::buildOptionArea()
{
    auto* area = named(new QWidget(this), "plOptionArea");
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    plOption = named(new QStackedWidget(area), "plOption");
    // The height is shared by the pages, so a page that gains a row has to fit into these 173
    // pixels, or the preview area must give up space.
    plOption->setFixedHeight(173);
    plOption->setFrameShape(QFrame::StyledPanel);

    spPicList = named(new QWidget(plOption), "spPicList");
    auto* ll = new QVBoxLayout(spPicList);
    ll->setContentsMargins(0, 0, 0, 0);
    PictureList = named(new QTableView(spPicList), "PictureList");
    // The model must exist by now and be set before the widths below: a header has no columns to
    // size until the view has a model.
    PictureList->setModel(m_list);
    PictureList->setShowGrid(true);
    PictureList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PictureList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PictureList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PictureList->setWordWrap(false);
    PictureList->setTextElideMode(Qt::ElideRight);
    PictureList->verticalHeader()->hide();
    PictureList->verticalHeader()->setDefaultSectionSize(18);
    PictureList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PictureList->horizontalHeader()->setHighlightSections(false);
    PictureList->horizontalHeader()->setStretchLastSection(false);
    PictureList->horizontalHeader()->setFixedHeight(20);
    PictureList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    PictureList->setFrameShape(QFrame::NoFrame);
    // Starts at 1 because column 0 is not given a width in this loop. The last column is not
    // stretched either, so the columns set here keep their widths when the window grows.
    for (int c = 1; c < PictureListModel::ColumnCount; ++c)
        PictureList->setColumnWidth(c, PictureListModel::fixedWidth(c));
    // The selection stays visible while the focus is elsewhere.
    QPalette lp = PictureList->palette();
    // Qt uses the inactive colour group when the window is not the active one, and many styles dim
    // the selection there. Copying the active colours keeps the selected rows equally clear in
    // both states.
    lp.setColor(QPalette::Inactive, QPalette::Highlight, lp.color(QPalette::Active, QPalette::Highlight));
    lp.setColor(QPalette::Inactive, QPalette::HighlightedText, lp.color(QPalette::Active, QPalette::HighlightedText));
    PictureList->setPalette(lp);
    // Makes the table emit customContextMenuRequested in place of a menu of its own. The handler
    // that opens pMenuList is connected in buildMenus.
    PictureList->setContextMenuPolicy(Qt::CustomContextMenu);
    ll->addWidget(PictureList);
    plOption->addWidget(spPicList);

    // The four page widgets are created before the build methods run, since those methods read the
    // members to get the parent for their controls.
    spResize = named(new QWidget(plOption), "spResize");
    spWatermark = named(new QWidget(plOption), "spWatermark");
    spRename = named(new QWidget(plOption), "spRename");
    spOutput = named(new QWidget(plOption), "spOutput");
    buildResizePage();
    buildWatermarkPage();
    buildRenamePage();
    buildOutputPage();
    // The pages follow the list in the stack, which gives the indexes 0 for the list, then 1
    // resize, 2 watermark, 3 rename and 4 output. The first page added becomes the current one, so
    // the list is on view at the start.
    for (QWidget* page : {spResize, spWatermark, spRename, spOutput})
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
    lbTotal = named(new QLabel(QStringLiteral("Total:  0"), strip), "lbTotal");
    lbTotal->setStyleSheet(QStringLiteral("color: #3265FE;"));
    lbTotal->setFont(look::uiFont(8, true));
    row->addWidget(lbTotal);
    row->addStretch(1);
    // The ampersand in a caption sets the Alt key: Alt+V for "Pre&view", Alt+P for "&Process" and
    // Alt+E for "&Exit". A new button needs a letter that is still free, as a shared one only
    // moves between the buttons instead of clicking.
    const auto button = [strip, row](const char* name, const QString& text, const QString& hint) {
        auto* b = named(new QPushButton(text, strip), name);
        b->setFixedSize(75, 25);
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    btnPreview = button("btnPreview", QStringLiteral("Pre&view"), QStringLiteral("Preview"));
    btnStart = button("btnStart", QStringLiteral("&Process"), QStringLiteral("Start Process"));
    btnExit = button("btnExit", QStringLiteral("&Exit"), QStringLiteral("Exit"));
    // From here on the enabled state of the three buttons belongs to their actions. Change the
    // action, not the button, or the next change of the action overwrites it. btnStart begins
    // disabled because ActStart does.
    bindButton(btnPreview, ActPreview);
    bindButton(btnStart, ActStart);
    bindButton(btnExit, ActExit);
    sl->addLayout(row);
    layout->addWidget(strip);
    return area;
}

// Lays the page out in six columns: captions and boxes in 0 and 1, a gap in 2, captions and number
// fields in 3 and 4, and spare room in 5. The controls are created first and placed afterwards.
// Qt's Tab order follows creation, not grid position, so moving a creation line changes how the
// keyboard walks through the page.
void TfrmMain::buildResizePage()
{
    QWidget* p = spResize;
    auto* g = pageGrid(p);
    cbResize = checkBox(p, "cbResize", QStringLiteral("I want to resize my pictures"));
    cbResize->setFont(look::uiFont(8, true));
    lbRsMode = caption(p, "lbRsMode", QStringLiteral("Resize mode:"));
    // The entries come from the shared choices lists, so the page holds no copy of its own that
    // could drift from them.
    cbRsMode = choiceBox(p, "cbRsMode", choices::RsMode(), 190);
    lbRsType = caption(p, "lbRsType", QStringLiteral("Resize type:"));
    cbRsType = choiceBox(p, "cbRsType", choices::RsType(), 190);
    lbFilter = caption(p, "lbFilter", QStringLiteral("Filter:"));
    cbFilter = choiceBox(p, "cbFilter", choices::Filter(), 190);
    lbRsAlign = caption(p, "lbRsAlign", QStringLiteral("Crop align:"));
    cbRsAlign = choiceBox(p, "cbRsAlign", choices::RsAlign(), 80);
    lbRsValign = caption(p, "lbRsValign", QStringLiteral("Vertical:"));
    cbRsValign = choiceBox(p, "cbRsValign", choices::RsValign(), 80);
    lbRsWidth = caption(p, "lbRsWidth", QStringLiteral("Width:"));
    // The lower bound of 2 means the field cannot deliver zero, a negative number or 1, and the
    // upper bound is the largest number with four digits. Code that sets a value outside the range
    // gets the nearest bound instead.
    seRsWidth = spinField(p, "seRsWidth", 2, 9999);
    lbRsHeight = caption(p, "lbRsHeight", QStringLiteral("Height:"));
    seRsHeight = spinField(p, "seRsHeight", 2, 9999);
    btnPSize = named(new TMenuBtn(p), "btnPSize");
    btnPSize->setFixedSize(20, 21);
    btnPSize->setToolTip(QStringLiteral("Quick sizes"));
    cbAspectRatio = checkBox(p, "cbAspectRatio", QStringLiteral("Maintain the aspect ratio"));
    cbChangeDPI = checkBox(p, "cbChangeDPI", QStringLiteral("Change DPI of original pictures on output"));
    lbNewDPI = caption(p, "lbNewDPI", QStringLiteral("New DPI:"));
    seNewDPI = spinField(p, "seNewDPI", 2, 999, 56);

    // A grid cell holds one item, so controls that share a cell go into a row layout first. Here
    // two boxes and the caption between them fill the one cell that the single boxes above occupy,
    // and the equal stretch of 1 gives both boxes the same share.
    auto* aligns = new QHBoxLayout();
    aligns->setSpacing(6);
    aligns->addWidget(cbRsAlign, 1);
    aligns->addWidget(lbRsValign);
    aligns->addWidget(cbRsValign, 1);

    auto* heightRow = new QHBoxLayout();
    heightRow->setSpacing(2);
    heightRow->addWidget(seRsHeight);
    heightRow->addWidget(btnPSize);
    heightRow->addStretch(1);

    auto* dpiRow = new QHBoxLayout();
    dpiRow->setSpacing(6);
    dpiRow->addWidget(lbNewDPI);
    dpiRow->addWidget(seNewDPI);
    dpiRow->addStretch(1);

    g->addWidget(cbResize, 0, 0, 1, 6);
    g->addWidget(lbRsMode, 1, 0);
    g->addWidget(cbRsMode, 1, 1);
    g->addWidget(lbRsType, 2, 0);
    g->addWidget(cbRsType, 2, 1);
    g->addWidget(lbFilter, 3, 0);
    g->addWidget(cbFilter, 3, 1);
    g->addWidget(lbRsAlign, 4, 0);
    g->addLayout(aligns, 4, 1);
    g->setColumnMinimumWidth(2, 18);
    g->addWidget(lbRsWidth, 1, 3);
    g->addWidget(seRsWidth, 1, 4, Qt::AlignLeft);
    g->addWidget(lbRsHeight, 2, 3);
    g->addLayout(heightRow, 2, 4);
    // Spans columns 3 to 5, so the long text can run into the spare column instead of widening the
    // number fields' column.
    g->addWidget(cbAspectRatio, 3, 3, 1, 3);
    g->addWidget(cbChangeDPI, 4, 3, 1, 2);
    g->addLayout(dpiRow, 5, 3, 1, 2);
    // Spare width is split 3 to 2 between the boxes at the left and the empty column at the right.
    g->setColumnStretch(1, 3);
    g->setColumnStretch(5, 2);
    // Row 6 holds nothing and takes the spare height, which keeps rows 0 to 5 together at the top.
    g->setRowStretch(6, 1);
}

// The left side holds the type box above a stack with one page for text and one for an image; the
// right side holds position, angle and transparence, which apply beside either page and so stay
// outside the stack.
void TfrmMain::buildWatermarkPage()
{
    QWidget* p = spWatermark;
    auto* g = pageGrid(p);
    cbAddWatermark = checkBox(p, "cbAddWatermark", QStringLiteral("I want to watermark my pictures"));
    cbAddWatermark->setFont(look::uiFont(8, true));
    lbWmType = caption(p, "lbWmType", QStringLiteral("Type:"));
    cmWmType = choiceBox(p, "cmWmType", choices::WmType(), 120);

    pcWM = named(new QStackedWidget(p), "pcWM");
    ts1 = named(new QWidget(pcWM), "ts1");
    ts2 = named(new QWidget(pcWM), "ts2");
    // The text page has index 0 and the image page index 1. Code that turns the type into a page
    // index depends on this order.
    pcWM->addWidget(ts1);
    pcWM->addWidget(ts2);

    auto* t1 = new QGridLayout(ts1);
    t1->setContentsMargins(0, 0, 0, 0);
    t1->setHorizontalSpacing(6);
    t1->setVerticalSpacing(5);
    lbWmText = caption(ts1, "lbWmText", QStringLiteral("Text:"));
    edtWmText = named(new QLineEdit(ts1), "edtWmText");
    btnPopRename = named(new TMenuBtn(ts1), "btnPopRename");
    btnPopRename->setFixedSize(20, 21);
    btnPopRename->setToolTip(QStringLiteral("Macro Value"));
    btnWmFont = named(new QPushButton(QStringLiteral("Font Property"), ts1), "btnWmFont");
    btnWmFont->setToolTip(QStringLiteral("Font Property"));
    shFontColor = named(new ColorSwatch(ts1), "shFontColor");
    shFontColor->setFixedSize(36, 21);
    shFontColor->setToolTip(QStringLiteral("Text colour"));
    auto* textRow = new QHBoxLayout();
    textRow->setSpacing(2);
    textRow->addWidget(edtWmText, 1);
    textRow->addWidget(btnPopRename);
    auto* fontRow = new QHBoxLayout();
    fontRow->setSpacing(6);
    auto* colourCaption = caption(ts1, "lbFontColor", QStringLiteral("Colour:"));
    fontRow->addWidget(btnWmFont);
    fontRow->addSpacing(6);
    fontRow->addWidget(colourCaption);
    fontRow->addWidget(shFontColor);
    fontRow->addStretch(1);
    t1->addWidget(lbWmText, 0, 0);
    t1->addLayout(textRow, 0, 1);
    t1->addLayout(fontRow, 1, 1);
    // The same 40 pixels are reserved on the image page, so the text and image fields start at the
    // same place when the stack changes page, as long as neither caption needs more.
    t1->setColumnMinimumWidth(0, 40);
    t1->setRowStretch(2, 1);

    auto* t2 = new QGridLayout(ts2);
    t2->setContentsMargins(0, 0, 0, 0);
    t2->setHorizontalSpacing(6);
    t2->setVerticalSpacing(5);
    lbWmImage = caption(ts2, "lbWmImage", QStringLiteral("Image:"));
    feWmImage = named(new FileEdit(FileEdit::Kind::File, ts2), "feWmImage");
    feWmImage->setDialogTitle(QStringLiteral("Select the logo picture"));
    feWmImage->setFilters(logoFilters());
    cbRemoveBg = checkBox(ts2, "cbRemoveBg", QStringLiteral("Remove background-color"));
    shBgColor = named(new ColorSwatch(ts2), "shBgColor");
    shBgColor->setFixedSize(36, 19);
    shBgColor->setToolTip(QStringLiteral("Please selelct the background-color of image"));
    auto* bgRow = new QHBoxLayout();
    bgRow->setSpacing(8);
    bgRow->addWidget(cbRemoveBg);
    bgRow->addWidget(shBgColor);
    bgRow->addStretch(1);
    t2->addWidget(lbWmImage, 0, 0);
    t2->addWidget(feWmImage, 0, 1);
    t2->addLayout(bgRow, 1, 1);
    t2->setColumnMinimumWidth(0, 40);
    t2->setRowStretch(2, 1);

    lbWmPosit = caption(p, "lbWmPosit", QStringLiteral("Position:"));
    cbWmPosit = choiceBox(p, "cbWmPosit", choices::WmPosit(), 140);
    lbWmAngle = caption(p, "lbWmAngle", QStringLiteral("Angle:"));
    // Covers a full turn in both directions, so a negative angle can be entered as it is: -45 need
    // not be written as 315.
    seWmAngle = spinField(p, "seWmAngle", -360, 360, 60);
    lbWmTrans = caption(p, "lbWmTrans", QStringLiteral("Transparence:"));
    seWmTrans = spinField(p, "seWmTrans", 0, 100, 60);

    auto* typeRow = new QHBoxLayout();
    typeRow->setSpacing(6);
    typeRow->addWidget(lbWmType);
    typeRow->addWidget(cmWmType);
    typeRow->addStretch(1);

    g->addWidget(cbAddWatermark, 0, 0, 1, 5);
    g->addLayout(typeRow, 1, 0);
    // Spans rows 2 to 4 in column 0, so the stack can be taller than one row while angle and
    // transparence sit beside it in rows 2 and 3.
    g->addWidget(pcWM, 2, 0, 3, 1);
    g->setColumnMinimumWidth(1, 18);
    g->addWidget(lbWmPosit, 1, 2);
    g->addWidget(cbWmPosit, 1, 3);
    g->addWidget(lbWmAngle, 2, 2);
    g->addWidget(seWmAngle, 2, 3, Qt::AlignLeft);
    g->addWidget(lbWmTrans, 3, 2);
    g->addWidget(seWmTrans, 3, 3, Qt::AlignLeft);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(4, 1);
    g->setRowStretch(5, 1);
    // Turns a right-click on the page into a signal; buildMenus connects it to the macro menu,
    // which does not exist yet at this point.
    p->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Places the template with its macro button and the start number in one row, and below it a
// read-only line for the resulting name. The name line is a label, so the user can select and copy
// its text but not edit it.
void TfrmMain::buildRenamePage()
{
    QWidget* p = spRename;
    auto* g = pageGrid(p);
    cbRename = checkBox(p, "cbRename", QStringLiteral("I want to rename my pictures"));
    cbRename->setFont(look::uiFont(8, true));
    lbRnMask = caption(p, "lbRnMask", QStringLiteral("Template:"));
    edtRnMask = named(new QLineEdit(p), "edtRnMask");
    BtnRnMask = named(new TMenuBtn(p), "BtnRnMask");
    BtnRnMask->setFixedSize(20, 21);
    BtnRnMask->setToolTip(QStringLiteral("Macro Value"));
    lbStartNo = caption(p, "lbStartNo", QStringLiteral("Start at:"));
    // The range from 1 to 99999 excludes zero and negative numbers; the wider 70 pixel field
    // leaves room for five digits.
    seStartNo = spinField(p, "seStartNo", 1, 99999, 70);
    lbRnSource = caption(p, "lbRnSource", QStringLiteral("New name  -->"));
    plRnNewName = named(new QLabel(p), "plRnNewName");
    plRnNewName->setFrameShape(QFrame::StyledPanel);
    plRnNewName->setFrameShadow(QFrame::Sunken);
    // A label without text would shrink. The minimum matches the 21 pixel height of the macro
    // button above it and keeps the row steady when the name is empty.
    plRnNewName->setMinimumHeight(21);
    plRnNewName->setContentsMargins(4, 0, 4, 0);
    plRnNewName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plRnNewName->setStyleSheet(QStringLiteral("QLabel { background: #F4F7FF; color: #0235CE; }"));
    lbRnNote = caption(p, "lbRnNote", QStringLiteral("Note: use # 's to specify positions used by numeric enumerator."));
    lbRnNote->setStyleSheet(QStringLiteral("color: #5A5A5A;"));

    auto* maskRow = new QHBoxLayout();
    maskRow->setSpacing(2);
    maskRow->addWidget(edtRnMask, 1);
    maskRow->addWidget(BtnRnMask);
    auto* startRow = new QHBoxLayout();
    startRow->setSpacing(6);
    startRow->addWidget(lbStartNo);
    startRow->addWidget(seStartNo);
    startRow->addStretch(1);

    g->addWidget(cbRename, 0, 0, 1, 3);
    g->addWidget(lbRnMask, 1, 0);
    g->addLayout(maskRow, 1, 1);
    g->addLayout(startRow, 1, 2);
    g->addWidget(lbRnSource, 2, 0);
    g->addWidget(plRnNewName, 2, 1);
    g->addWidget(lbRnNote, 3, 0, 1, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(2, 1);
    g->setRowStretch(4, 1);
}

// The format box and the folder stand above a stack that holds one small page per kind of output,
// each with a caption and one box. The settings that do not depend on the format sit at the right
// and in the last row.
void TfrmMain::buildOutputPage()
{
    QWidget* p = spOutput;
    auto* g = pageGrid(p);
    lbOutputFormat = caption(p, "lbOutputFormat", QStringLiteral("Output Format:"));
    cbOutputFormat = choiceBox(p, "cbOutputFormat", choices::OutputFormat(), 240);
    lbOutputFolder = caption(p, "lbOutputFolder", QStringLiteral("Destination Folder:"));
    edtOutputFolder = named(new FileEdit(FileEdit::Kind::Folder, p), "edtOutputFolder");
    edtOutputFolder->setDialogTitle(QStringLiteral("Select destination folder:"));

    pcFormat = named(new QStackedWidget(p), "pcFormat");
    struct FormatPage {
        const char* page;
        const char* label;
        const char* labelName;
        const char* box;
        // Points to the window's member for the box, so the loop can create the control and store
        // it without a separate assignment for each format.
        QComboBox** member;
        // A reference avoids copying the lists. It stays valid through the loop: a temporary bound
        // here by the braces below lives as long as the array itself. Adding a constructor to this
        // struct would end that extension.
        const QStringList& items;
    };
    // The order of the rows is the page index in pcFormat: JPEG 0, BMP 1, PNG 2, TIFF 3, GIF 4,
    // PCX 5, TGA 6 and PDF 7. A new kind put in the middle shifts the indexes after it, so code
    // that selects pages by number has to change with it.
    const FormatPage pages[] = {
        {"tsJPEG", "Jpg quality:", "lbJPEG_Quality", "cbJPEG_Quality", &cbJPEG_Quality, choices::JPEGQuality()},
        {"tsBMP", "Bmp colors:", "lbBmpColor", "cbBmpColor", &cbBmpColor, choices::BmpColor()},
        {"tsPNG", "Png compression:", "lbPNG_Compression", "cbPNG_Compression", &cbPNG_Compression,
         choices::PNGComp()},
        {"tsTIFF", "Tif compression:", "lbTIFF_Compression", "cbTIFF_Compression", &cbTIFF_Compression,
         choices::TIFFComp()},
        {"tsGIF", "Gif colors:", "lbGIFColor", "cbGIFColor", &cbGIFColor, choices::GIFColor()},
        {"tsPCX", "Pcx colors:", "lbPCXColor", "cbPCXColor", &cbPCXColor, choices::PCXColor()},
        {"tsTGA", "Tga colors:", "lbTGAColor", "cbTGAColor", &cbTGAColor, choices::TGAColor()},
        {"tsPDF", "Pdf compression:", "lbPDFCompression", "cbPDFCompression", &cbPDFCompression,
         choices::PDFComp()},
    };
    for (const FormatPage& fp : pages) {
        auto* page = named(new QWidget(pcFormat), fp.page);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* label = caption(page, fp.labelName, QString::fromLatin1(fp.label));
        // The stack spans both grid columns, so its inner caption has to imitate column 0. With
        // 100 pixels of caption and 6 of spacing the box starts at 106, just as the boxes above do
        // with the grid's own 6 pixel spacing. This holds while no caption in column 0 needs more
        // than 100 pixels.
        label->setFixedWidth(kOutputCaptionWidth);
        *fp.member = choiceBox(page, fp.box, fp.items, 170);
        row->addWidget(label);
        row->addWidget(*fp.member);
        row->addStretch(1);
        pcFormat->addWidget(page);
    }
    lbChangeCase = caption(p, "lbChangeCase", QStringLiteral("Change Ext.:"));
    cbChangeCase = choiceBox(p, "cbChangeCase", choices::ChangeCase(), 120);
    cbKeepDateTime = checkBox(p, "cbKeepDateTime", QStringLiteral("Don't change creation time"));
    cbRemoveExif = checkBox(p, "cbRemoveExif", QStringLiteral("Remove EXIF information from pictures"));
    cbKeepQuality = checkBox(
        p, "cbKeepQuality", QStringLiteral("Use the original quality and compression when save in the same format"));

    // Only a minimum: a wider caption, for instance with a larger font, would push the upper boxes
    // to the right while the box inside the stack stays where it is.
    g->setColumnMinimumWidth(0, kOutputCaptionWidth);
    g->addWidget(lbOutputFormat, 0, 0);
    g->addWidget(cbOutputFormat, 0, 1);
    g->addWidget(lbOutputFolder, 1, 0);
    g->addWidget(edtOutputFolder, 1, 1);
    g->addWidget(pcFormat, 2, 0, 1, 2);
    g->setColumnMinimumWidth(2, 18);
    g->addWidget(lbChangeCase, 0, 3);
    g->addWidget(cbChangeCase, 0, 4);
    g->addWidget(cbKeepDateTime, 1, 3, 1, 2);
    g->addWidget(cbRemoveExif, 2, 3, 1, 2);
    g->addWidget(cbKeepQuality, 3, 0, 1, 5);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(4, 1);
    g->setRowStretch(4, 1);
}

// Creates the five menus and attaches them to their buttons, views and pages. It must run after
// createActions and buildWindow, because it uses the actions, the table, both picture views, the
// macro buttons and the option pages. Entries made from actions follow them without further code;
// the size and macro entries carry their own data or text.
void TfrmMain::buildMenus()
{
    // The picture list's menu.
    pMenuList = named(new QMenu(this), "pMenuList");
    pMenuList->addAction(ActOpenFiles);
    // ActSelectFolder reads "Select Folder", and the entry needs other words, so a proxy stands in
    // for it. The entries added directly share the action's text, shortcut and enabled state.
    pMenuList->addAction(proxyAction(pMenuList, "pmnuSelectFolder", QStringLiteral("Select a Folder"), ActSelectFolder));
    pMenuList->addSeparator();
    pMenuList->addAction(ActRemoveSel);
    pMenuList->addAction(ActRemoveAll);
    pMenuList->addSeparator();
    pMenuList->addAction(ActEditPicture);
    pMenuList->addAction(ActPreview);
    pMenuList->addAction(ActStart);
    // For a scroll area such as the table, the position arrives in the viewport's coordinates.
    // Mapping it from the table itself would shift the menu by the height of the header. popup
    // returns at once, so the handler does not wait for a choice.
    connect(PictureList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuList->popup(PictureList->viewport()->mapToGlobal(pos)); });

    // The preview panes' menu.
    pMenuView = named(new QMenu(this), "pMenuView");
    pMenuView->addAction(ActEditPicture);
    pMenuView->addAction(ActPreview);
    pMenuView->addSeparator();
    pMenuView->addAction(proxyAction(pMenuView, "pmnuFit", QStringLiteral("Fit"), ActFit));
    pMenuView->addAction(proxyAction(pMenuView, "pmnuShrink", QStringLiteral("Shrink"), ActShrink));
    pMenuView->addAction(proxyAction(pMenuView, "pmnuStretch", QStringLiteral("Stretch"), ActStretch));
    // Both views share this one menu, so its fit, shrink and stretch entries trigger the same
    // actions from either pane.
    SrcEnView->setPopupMenu(pMenuView);
    DesEnView->setPopupMenu(pMenuView);

    // The quick sizes.
    pMenuSize = named(new QMenu(this), "pMenuSize");
    // The entries share one slot, so the tag is stored as the action's data to tell them apart. It
    // also goes into the object name: tag 3 gives "pMenuSize3". Tags must therefore differ from
    // entry to entry.
    for (const QuickSize& q : quickSizes()) {
        QAction* item = pMenuSize->addAction(QString::fromUtf8(q.caption));
        item->setObjectName(QStringLiteral("pMenuSize%1").arg(q.tag));
        item->setData(q.tag);
        connect(item, &QAction::triggered, this, &TfrmMain::pMenuSize1Click);
    }
    btnPSize->setPopupMenu(pMenuSize);
    // The page is a plain widget, so the position is in its own coordinates and is mapped from the
    // page, unlike the table's above. A right-click on the page and the small button next to the
    // height open the same menu.
    connect(spResize, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuSize->popup(spResize->mapToGlobal(pos)); });
    spResize->setContextMenuPolicy(Qt::CustomContextMenu);

    // The rename macros: appended at the end of the template.
    pMenuRn = named(new QMenu(this), "pMenuRn");
    // Adds one entry that puts its macro at the end of the template, wherever the cursor stands.
    // With "{filename}_" in the field, the "{ext}" entry makes it "{filename}_{ext}". setText
    // emits textChanged but not textEdited, so code that should notice an inserted macro has to
    // listen to textChanged.
    const auto rnItem = [this](QMenu* menu, const char* name, const char* text, const char* macro) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        const QString m = QString::fromLatin1(macro);
        connect(a, &QAction::triggered, this, [this, m] { edtRnMask->setText(edtRnMask->text() + m); });
    };
    rnItem(pMenuRn, "pmnuFileName", "Original filename", "{filename}");
    rnItem(pMenuRn, "pmnuFileExt", "Original extention", "{ext}");
    QMenu* date = pMenuRn->addMenu(QStringLiteral("Date"));
    date->setObjectName(QStringLiteral("pmnuDate"));
    // The object name does not spell out the format: pmnuDDMMYY inserts {DATE:YY_MM_DD}. The
    // caption and the macro are the pair that must agree when an entry is added or altered.
    rnItem(date, "pmnuDDMMYY", "YY_MM_DD", "{DATE:YY_MM_DD}");
    rnItem(date, "pmnuDDMMYYYY", "YYYY_MM_DD", "{DATE:YYYY_MM_DD}");
    rnItem(date, "pmnuYYMMDD", "YYMMDD", "{DATE:YYMMDD}");
    rnItem(date, "pmnuYYYYMMDD", "YYYYMMDD", "{DATE:YYYYMMDD}");
    QMenu* time = pMenuRn->addMenu(QStringLiteral("Time"));
    time->setObjectName(QStringLiteral("pmnuTime"));
    rnItem(time, "pmnuhhmm", "hh_mm", "{TIME:hh_mm}");
    rnItem(time, "pmnuhhmmss", "hh_mm_ss", "{TIME:hh_mm_ss}");
    rnItem(time, "pmnuhhmm1", "hhmm", "{TIME:hhmm}");
    rnItem(time, "pmnuhhmmss1", "hhmmss", "{TIME:hhmmss}");
    BtnRnMask->setPopupMenu(pMenuRn);

    // The watermark text macros.
    pMenuWmTxt = named(new QMenu(this), "pMenuWmTxt");
    // Unlike the rename macros, these come from the engine's table, and the entry does not insert
    // text itself. It carries the macro's tag as data, and the one shared slot does the work.
    for (const WatermarkMacro& m : watermarkMacros()) {
        QAction* a = pMenuWmTxt->addAction(QString::fromLatin1(m.caption));
        a->setObjectName(QString::fromLatin1(m.item));
        a->setData(m.tag);
        connect(a, &QAction::triggered, this, &TfrmMain::pmnTodayClick);
    }
    btnPopRename->setPopupMenu(pMenuWmTxt);
    // The signal is emitted because buildWatermarkPage set the custom menu policy on this page.
    // Right-clicking the page offers the same macros as the button beside the text field.
    connect(spWatermark, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pMenuWmTxt->popup(spWatermark->mapToGlobal(pos)); });
}

} // namespace orvane
