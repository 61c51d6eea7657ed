/*
 * Builds the picture editor's window and carries out its commands. A command that edits takes the
 * picture from ImgViewEdit, makes a new one and hands it to showEdited() or showTurned(), which
 * record the step and display the result; run() turns exceptions into messages. The adjust panel
 * works differently: its previews are displayed without being recorded, so other editing commands
 * close it through finishAdjust() or btnCancelClick() first. Opening and saving store the
 * history's state number in m_savedState, the mark for an unchanged picture.
 */
#include "uImageEditor.h"

#include "AlphaClipboard.h"
#include "EditorIO.h"
#include "Tone.h"

#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cfenv>
#include <cmath>
#include <exception>
#include <stdexcept>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside lumifix. It
// registers the compiled-in icons, which the constructor needs before it loads the first one.
static void initLumifixResources()
{
    Q_INIT_RESOURCE(lumifix);
}

namespace lumifix {

namespace {

// Tahoma 8 points at 96 logical dots per inch. Where Tahoma is missing, a
// font of similar width keeps the panel's fixed layout readable.
QFont editorFont()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(QStringLiteral("Tahoma"));
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67, so 11 pixels. A pixel size keeps the
    // text matched to the panel's fixed coordinates.
    font.setPixelSize(11);
    return font;
}

int roundHalfEven(double v)
{
    // nearbyint() follows the current rounding mode, so the mode is set for the call and then put
    // back. 2.5 gives 2 and 3.5 gives 4.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return int(r);
}

// A whole number as typed; anything else reads as 0.
int readWholeNumber(const QString& text, int lo, int hi)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::clamp(0, lo, hi);
    // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast: within
    // -100..100, "250" gives 100.
    return int(std::clamp<qlonglong>(v, lo, hi));
}

// A decimal number in the user's notation; the C notation is accepted too,
// so "2.5" works under a locale that writes "2,5". Anything else reads as 0.
double readDecimal(const QString& text)
{
    bool ok = false;
    // The user's notation goes first, so where a point groups thousands "2.500" is 2500; the C
    // notation is a fallback for text the first attempt rejects.
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    // A value that parses but is not finite becomes 0 too, since it could not be turned into a
    // slider position.
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

TfrmImageEditor::TfrmImageEditor(const QString& picturePath, std::unique_ptr<EditorPrompts> prompts, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts ? std::move(prompts) : std::make_unique<DialogPrompts>()),
      FPicturePath(picturePath)
{
    initLumifixResources();
    setObjectName(QStringLiteral("frmImageEditor"));
    setWindowTitle(QStringLiteral("Image Editor"));
    setWindowIcon(QIcon(QStringLiteral(":/lumifix/icons/lumifix.svg")));
    setFont(editorFont());

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // The actions come first, because the view's empty button, the menus and the toolbar take them
    // as they are built.
    buildActions();

    CoolBarEdit = new QFrame(central);
    CoolBarEdit->setObjectName(QStringLiteral("CoolBarEdit"));
    CoolBarEdit->setFrameShape(QFrame::StyledPanel);
    CoolBarEdit->setFrameShadow(QFrame::Raised);
    auto* coolLayout = new QHBoxLayout(CoolBarEdit);
    coolLayout->setContentsMargins(2, 1, 2, 1);
    ToolBarMain = new QToolBar(CoolBarEdit);
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    ToolBarMain->setMovable(false);
    ToolBarMain->setFloatable(false);
    ToolBarMain->setIconSize(QSize(24, 24));
    ToolBarMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    coolLayout->addWidget(ToolBarMain);
    layout->addWidget(CoolBarEdit);

    ImgViewEdit = new ImageView(central);
    ImgViewEdit->setObjectName(QStringLiteral("ImgViewEdit"));
    ImgViewEdit->setAccessibleName(QStringLiteral("Picture"));
    layout->addWidget(ImgViewEdit, 1);
    ImgViewEdit->setEmptyAction(actOpen);
    connect(ImgViewEdit, &ImageView::mouseDown, this, &TfrmImageEditor::ImgViewEditMouseDown);
    connect(ImgViewEdit, &ImageView::mouseMove, this, &TfrmImageEditor::ImgViewEditMouseMove);

    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMainText = new QLabel(sbMain);
    sbMainText->setObjectName(QStringLiteral("sbMainText"));
    sbMain->addWidget(sbMainText, 1);
    // The view's corner already carries the size grip.
    sbMain->setSizeGripEnabled(false);
    setStatusBar(sbMain);

    buildMenus();
    buildToolBar();
    buildAdjustPanel();

    SavePictureDlg.title = QStringLiteral("Save Picture");
    SavePictureDlg.filter = saveFilter();
    // The index counts from 1. actSaveAsExecute() later stores the chosen type here, so the next
    // dialog starts with it.
    SavePictureDlg.filterIndex = 1;
    SavePictureDlg.defaultExtension = QStringLiteral("*.jpg");

    resize(809, 608);
    // Without a primary screen there is nothing to centre on, and the window keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // Runs last, as it fills the widgets made above and may already ask the user for a file.
    FormCreate();
}

TfrmImageEditor::~TfrmImageEditor() = default;

// The name becomes the object name, and the icon name a resource path: "open" gives
// ":/lumifix/icons/open.svg". The window owns the action.
QAction* TfrmImageEditor::makeAction(const char* name, const QString& caption, const QString& hint, const char* icon)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setIcon(QIcon(QStringLiteral(":/lumifix/icons/%1.svg").arg(QLatin1String(icon))));
    return a;
}

void TfrmImageEditor::buildActions()
{
    actOpen = makeAction("actOpen", QStringLiteral("Open"), QStringLiteral("Open"), "open");
    actSave = makeAction("actSave", QStringLiteral("Save"), QStringLiteral("Save"), "save");
    actSaveAs = makeAction("actSaveAs", QStringLiteral("Save As"), QStringLiteral("Save As"), "save");
    actArrow = makeAction("actArrow", QStringLiteral("Arrow"), QStringLiteral("Arrow"), "arrow");
    actSelect = makeAction("actSelect", QStringLiteral("Select"), QStringLiteral("Select"), "select");
    actUndo = makeAction("actUndo", QStringLiteral("Undo"), QStringLiteral("Undo"), "undo");
    actRedo = makeAction("actRedo", QStringLiteral("Redo"), QStringLiteral("Redo"), "redo");
    actCrop = makeAction("actCrop", QStringLiteral("Crop"), QStringLiteral("Crop"), "crop");
    actCopy = makeAction("actCopy", QStringLiteral("Copy"), QStringLiteral("Copy"), "copy");
    actPaste = makeAction("actPaste", QStringLiteral("Paste"), QStringLiteral("Paste"), "paste");
    actRotate = makeAction("actRotate", QStringLiteral("&Rotate 90 degrees"), QStringLiteral("Rotate 90 degrees right"),
                           "rotate");
    actVertical = makeAction("actVertical", QStringLiteral("Flip &Vertical"), QStringLiteral("Flip Vertical"),
                             "flipvertical");
    actHorizontal = makeAction("actHorizontal", QStringLiteral("Fip &Horizontal"), QStringLiteral("Fip Horizontal"),
                               "fliphorizontal");
    actAuto = makeAction("actAuto", QStringLiteral("Au&to Contrast"), QStringLiteral("Auto Contrast"), "autocontrast");
    actAdjust = makeAction("actAdjust", QStringLiteral("A&djust Contrast"), QStringLiteral("Adjust Contrast"),
                           "adjust");
    actOut = makeAction("actOut", QStringLiteral("Zoom &Out"), QStringLiteral("Zoom Out"), "zoomout");
    actIn = makeAction("actIn", QStringLiteral("Zoom &In"), QStringLiteral("Zoom In"), "zoomin");
    act100 = makeAction("act100", QStringLiteral("Zoom 100%"), QStringLiteral("Zoom 100%"), "zoom100");
    actFit = makeAction("actFit", QStringLiteral("&Fit to Window"), QStringLiteral("Fit to Window"), "fit");
    actExit = makeAction("actExit", QStringLiteral("Exit"), QStringLiteral("Exit"), "exit");

    actOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actFit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    actCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    actPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));

    actArrow->setCheckable(true);
    actSelect->setCheckable(true);
    // Checking one tool unchecks the other, so the mouse handlers can read the current tool from
    // the actions themselves.
    m_tools = new QActionGroup(this);
    m_tools->setExclusive(true);
    m_tools->addAction(actArrow);
    m_tools->addAction(actSelect);

    // triggered is emitted when the user activates an action, not by setChecked(), so the tool
    // handlers can check their own action without being called again.
    connect(actOpen, &QAction::triggered, this, &TfrmImageEditor::actOpenExecute);
    connect(actSave, &QAction::triggered, this, &TfrmImageEditor::actSaveExecute);
    connect(actSaveAs, &QAction::triggered, this, &TfrmImageEditor::actSaveAsExecute);
    connect(actArrow, &QAction::triggered, this, &TfrmImageEditor::actArrowExecute);
    connect(actSelect, &QAction::triggered, this, &TfrmImageEditor::actSelectExecute);
    connect(actUndo, &QAction::triggered, this, &TfrmImageEditor::actUndoExecute);
    connect(actRedo, &QAction::triggered, this, &TfrmImageEditor::actRedoExecute);
    connect(actCrop, &QAction::triggered, this, &TfrmImageEditor::actCropExecute);
    connect(actCopy, &QAction::triggered, this, &TfrmImageEditor::actCopyExecute);
    connect(actPaste, &QAction::triggered, this, &TfrmImageEditor::actPasteExecute);
    connect(actRotate, &QAction::triggered, this, &TfrmImageEditor::actRotateExecute);
    connect(actVertical, &QAction::triggered, this, &TfrmImageEditor::actVerticalExecute);
    connect(actHorizontal, &QAction::triggered, this, &TfrmImageEditor::actHorizontalExecute);
    connect(actAuto, &QAction::triggered, this, &TfrmImageEditor::actAutoExecute);
    connect(actAdjust, &QAction::triggered, this, &TfrmImageEditor::actAdjustExecute);
    connect(actOut, &QAction::triggered, this, &TfrmImageEditor::actOutExecute);
    connect(actIn, &QAction::triggered, this, &TfrmImageEditor::actInExecute);
    connect(act100, &QAction::triggered, this, &TfrmImageEditor::act100Execute);
    connect(actFit, &QAction::triggered, this, &TfrmImageEditor::actFitExecute);
    connect(actExit, &QAction::triggered, this, &TfrmImageEditor::actExitExecute);
}

void TfrmImageEditor::buildMenus()
{
    MenuM = new QMenuBar(this);
    MenuM->setObjectName(QStringLiteral("MenuM"));
    setMenuBar(MenuM);
    QMenu* file = MenuM->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // Menu and toolbar share the same action objects, so a checked tool shows in both.
    file->addActions({actOpen, actSave, actSaveAs});
    file->addSeparator();
    file->addAction(actExit);
    QMenu* edit = MenuM->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addActions({actArrow, actSelect, actUndo, actRedo});
    edit->addSeparator();
    edit->addActions({actCrop, actCopy, actPaste});
    edit->addSeparator();
    edit->addActions({actRotate, actVertical, actHorizontal});
    edit->addSeparator();
    edit->addActions({actAuto, actAdjust});
    QMenu* view = MenuM->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addActions({actOut, actIn, act100, actFit});
}

void TfrmImageEditor::buildToolBar()
{
    ToolBarMain->addActions({actOpen, actSave});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({actArrow, actSelect, actUndo, actRedo});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({actCrop, actCopy, actPaste});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({actRotate, actVertical, actHorizontal});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({actAuto, actAdjust});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({actOut, actIn, act100, actFit});
    ToolBarMain->addSeparator();
    ToolBarMain->addAction(actExit);
}

void TfrmImageEditor::buildAdjustPanel()
{
    // A child of the view and in no layout, so it floats over the picture and stays put while the
    // picture scrolls.
    pbMBG = new QFrame(ImgViewEdit);
    pbMBG->setObjectName(QStringLiteral("pbMBG"));
    pbMBG->setFrameShape(QFrame::Panel);
    pbMBG->setFrameShadow(QFrame::Raised);
    pbMBG->setLineWidth(1);
    pbMBG->setAutoFillBackground(true);
    pbMBG->setFixedSize(241, 169);
    pbMBG->hide();

    pbMT = new TMovePanel(pbMBG);
    pbMT->setObjectName(QStringLiteral("pbMT"));
    pbMT->setText(QStringLiteral("Adjust Contrast"));
    pbMT->setAlignment(Qt::AlignCenter);
    pbMT->setAutoFillBackground(true);
    QPalette title = pbMT->palette();
    title.setColor(QPalette::Window, QColor(0, 128, 255));
    title.setColor(QPalette::WindowText, Qt::white);
    pbMT->setPalette(title);
    QFont bold = font();
    bold.setBold(true);
    pbMT->setFont(bold);
    // Fits inside the panel's one-pixel frame: 241 - 2 = 239 wide.
    pbMT->setGeometry(1, 1, 239, 18);

    auto label = [this](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, pbMBG);
        l->setObjectName(QString::fromLatin1(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto slider = [this](const char* name, int x, int y, int lo, int hi) {
        auto* s = new QSlider(Qt::Horizontal, pbMBG);
        s->setObjectName(QString::fromLatin1(name));
        s->setGeometry(x, y, 125, 20);
        s->setRange(lo, hi);
        s->setPageStep(10);
        // Connected after the range is set, so creating one slider does not call the handler,
        // which reads all three, before the others exist.
        connect(s, &QSlider::valueChanged, this, &TfrmImageEditor::TrackBar1Change);
        return s;
    };
    auto edit = [this](const char* name, int x, int y) {
        auto* e = new QLineEdit(QStringLiteral("0"), pbMBG);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, 33, 21);
        // Lets eventFilter() catch Enter in the box.
        e->installEventFilter(this);
        return e;
    };
    lbContrast = label("lbContrast", QStringLiteral("&Contrast:"), 10, 31);
    TrackBar1 = slider("TrackBar1", 68, 28, -100, 100);
    Edit1 = edit("Edit1", 196, 28);
    lbBrightness = label("lbBrightness", QStringLiteral("&Brightness:"), 10, 62);
    TrackBar2 = slider("TrackBar2", 68, 60, -100, 100);
    Edit2 = edit("Edit2", 196, 60);
    lbGamma = label("lbGamma", QStringLiteral("&Gamma:"), 10, 94);
    // Holds gamma in hundredths: 100 means 1.00 and 500 means 5.00.
    TrackBar3 = slider("TrackBar3", 68, 92, 0, 500);
    Edit3 = edit("Edit3", 196, 92);
    lbContrast->setBuddy(TrackBar1);
    lbBrightness->setBuddy(TrackBar2);
    lbGamma->setBuddy(TrackBar3);

    btnOk = new QPushButton(QStringLiteral("&Ok"), pbMBG);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(60, 132, 65, 25);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pbMBG);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(140, 132, 65, 25);
    connect(btnOk, &QPushButton::clicked, this, &TfrmImageEditor::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmImageEditor::btnCancelClick);
}

void TfrmImageEditor::FormCreate()
{
    // Started without a file (from the desktop menu), the editor asks for
    // one; no answer ends the program. A file named that is missing ends it
    // before its window shows, silently.
    const bool ask = FPicturePath.isEmpty();
    // Remembered now, because FPicturePath may be filled below and the end of the method still has
    // to know how the path came.
    if (ask) {
        const std::optional<QString> chosen = m_prompts->askOpenPath(this, QDir::homePath(), openNameFilters());
        if (chosen)
            FPicturePath = *chosen;
    }
    if (!imaging::isFile(FPicturePath))
        m_terminate = true;
    sbMainText->setText(imaging::displayPath(FPicturePath));
    m_documentPath = FPicturePath;
    m_documentType = saveTypeForPath(FPicturePath);
    FHasSelection = false;
    FSelecting = false;
    actArrow->setChecked(true);
    // Counts tenths, so 10 is the scale 1.0 set on the next line.
    FZoomLevel = 10;
    ImgViewEdit->setScale(1.0f);
    if (ask && !m_terminate) {
        // The user just chose it, so a file that cannot be read says so; the
        // editor then stays empty, offering Open.
        if (!openFile(FPicturePath)) {
            // With no path and no type, Save asks for a name instead of writing over a file that
            // was never shown.
            m_documentPath.clear();
            m_documentType.reset();
        }
        return;
    }
    try {
        QImage loaded;
        QByteArray profile;
        if (!FPicturePath.isEmpty() && LoadPicture32(FPicturePath, loaded, &profile)) {
            ImgViewEdit->setColourProfile(profile);
            ImgViewEdit->setBitmap(loaded);
        }
    } catch (...) {
        // An unreadable file opens as an empty picture, without a message.
    }
    m_history.clear();
    // Taken after clear(), which gives the history a new number, so a freshly opened picture
    // counts as unchanged.
    m_savedState = m_history.state();
}

// Keeps exceptions out of Qt's event loop, which does not support them passing through. What a
// command changed before it threw stays changed, so commands do the work that can fail first and
// update the editor afterwards.
template <typename F>
void TfrmImageEditor::run(F&& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        m_prompts->showError(this, QString::fromStdString(e.what()));
    } catch (...) {
        m_prompts->showError(this, QStringLiteral("An unexpected error occurred."));
    }
}

void TfrmImageEditor::setDisplayed(const QImage& picture)
{
    ImgViewEdit->setBitmap(picture);
}

void TfrmImageEditor::showEdited(const QImage& before, const QImage& edited)
{
    // Recorded before the display changes, because before may refer to the view's own picture, as
    // in actCropExecute(), and setDisplayed() replaces that.
    m_history.record(before);
    setDisplayed(edited);
}

void TfrmImageEditor::showTurned(UndoHistory::Turn turn, const QImage& turned)
{
    // No pixels are kept, so the picture passed in must be the displayed one turned in exactly
    // this way; otherwise undo would arrive at a different picture.
    m_history.recordTurn(turn);
    setDisplayed(turned);
}

void TfrmImageEditor::finishAdjust()
{
    // The preview is on the screen but not in the history. Ok records it as a step of its own, so
    // undoing the next command returns to the adjusted picture.
    if (pbMBG->isVisible())
        btnOkClick();
}

SelRect TfrmImageEditor::selectionRect() const
{
    // Without a layer the rectangle is all zeros, so callers test FHasSelection before they rely
    // on it.
    return FSelectionLayer ? FSelectionLayer->rect() : SelRect{};
}

QRect TfrmImageEditor::selectionForCommands() const
{
    return commandRect(selectionRect());
}

// ---- tools and selection ----

void TfrmImageEditor::actArrowExecute()
{
    actArrow->setChecked(true);
    FSelecting = false;
    DropSelection();
}

void TfrmImageEditor::actSelectExecute()
{
    actSelect->setChecked(true);
    FSelecting = true;
}

void TfrmImageEditor::ImgViewEditMouseDown(Qt::MouseButton, Qt::MouseButtons, QPoint pos)
{
    // Read again from the tool at each press, since dragging the selection's handles or body
    // switches the flag off.
    FSelecting = actSelect->isChecked();
    if (actArrow->isChecked()) {
        DropSelection();
        return;
    }
    // Kept in picture pixels, so scrolling during the drag does not move the starting corner.
    FAnchor = ImgViewEdit->viewToPicture(pos);
    FDragPoint = FAnchor;
}

void TfrmImageEditor::ImgViewEditMouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    if (!FSelecting || !(buttons & Qt::LeftButton))
        return;
    FDragPoint = ImgViewEdit->viewToPicture(pos);
    TrackSelection();
}

void TfrmImageEditor::TrackSelection()
{
    // Lets the drag go in any direction: from (50, 40) to (20, 60) gives left 20, top 40, right
    // 50, bottom 60.
    SelRect r = NormalizeSelRect(SelRect{double(FAnchor.x()), double(FAnchor.y()), double(FDragPoint.x()),
                                         double(FDragPoint.y())});
    const QImage& pic = ImgViewEdit->bitmap();
    // Each edge is limited on its outer side only. In a picture 100 wide, a drag from 120 to 150
    // gives left 120 and right 100, which commandRect() turns into an empty rectangle.
    r.left = std::max(r.left, 0.0);
    r.top = std::max(r.top, 0.0);
    r.right = std::min(r.right, double(pic.width()));
    r.bottom = std::min(r.bottom, double(pic.height()));
    ShowSelection(r);
}

void TfrmImageEditor::ShowSelection(const SelRect& rect)
{
    if (!FSelecting)
        return;
    // The layer is made at the first move, not at the press, so a plain click creates no
    // selection.
    if (!FSelectionLayer) {
        FSelectionLayer = ImgViewEdit->createSelection();
        FHasSelection = true;
    }
    FSelectionLayer->setVisible(true);
    FSelectionLayer->setResponsive(true);
    FSelectionLayer->setResizingHandler(
        [this](const SelRect& oldRect, SelRect& proposed) { SelectionResizing(oldRect, proposed); });
    FSelectionLayer->setRect(rect);
    ImgViewEdit->viewport()->update();
}

void TfrmImageEditor::DropSelection()
{
    if (!FHasSelection)
        return;
    FHasSelection = false;
    // The view owns the layer and destroys it in the next call, so the borrowed pointer is cleared
    // first.
    FSelectionLayer = nullptr;
    ImgViewEdit->freeSelection();
}

void TfrmImageEditor::SelectionResizing(const SelRect&, SelRect& proposed)
{
    // The view lets the layer handle a move before it emits mouseMove, so clearing the flag here
    // keeps ImgViewEditMouseMove() from drawing a new rectangle during the same drag.
    FSelecting = false;
    const QImage& pic = ImgViewEdit->bitmap();
    auto nearest = [](double v) {
        const int old = std::fegetround();
        std::fesetround(FE_TONEAREST);
        const double r = std::nearbyint(v);
        std::fesetround(old);
        return r;
    };
    SelRect r{nearest(proposed.left), nearest(proposed.top), nearest(proposed.right), nearest(proposed.bottom)};
    bool clamped = false;
    if (r.left < 0)
        r.left = 0, clamped = true;
    if (r.top < 0)
        r.top = 0, clamped = true;
    if (r.right > pic.width())
        r.right = pic.width(), clamped = true;
    if (r.bottom > pic.height())
        r.bottom = pic.height(), clamped = true;
    // A proposal inside the picture keeps its fractions, which selectionForCommands() rounds
    // later. One that leaves it is replaced with all four edges rounded: in a picture 100 wide,
    // 20.3..104.6 becomes 20..100.
    if (clamped)
        proposed = r;
}

// ---- editing ----

// With the adjust panel open, the step back is the panel's own: Cancel.
void TfrmImageEditor::actUndoExecute()
{
    if (pbMBG->isVisible()) {
        btnCancelClick();
        return;
    }
    run([&] { setDisplayed(m_history.undo(ImgViewEdit->bitmap())); });
}

void TfrmImageEditor::actRedoExecute()
{
    // The preview has to go first: redo() keeps the displayed picture as the state being left, and
    // a preview is not a recorded state.
    if (pbMBG->isVisible())
        btnCancelClick();
    run([&] { setDisplayed(m_history.redo(ImgViewEdit->bitmap())); });
}

void TfrmImageEditor::actCropExecute()
{
    run([&] {
        if (!FHasSelection)
            return;
        // Accepts an open preview before the pixels are copied, so the crop contains the
        // adjustment.
        finishAdjust();
        FWorkBitmap = copyRegion(ImgViewEdit->bitmap(), selectionForCommands());
        showEdited(ImgViewEdit->bitmap(), FWorkBitmap);
        // The selection's coordinates belong to the uncropped picture, so it goes once
        // selectionForCommands() has used them.
        DropSelection();
    });
}

void TfrmImageEditor::actCopyExecute()
{
    run([&] {
        // Copying changes nothing, so an open adjust panel stays open and its preview is copied as
        // shown.
        FWorkBitmap = FHasSelection ? copyRegion(ImgViewEdit->bitmap(), selectionForCommands()) : ImgViewEdit->bitmap();
        CopyBitmap32ToClipboard(FWorkBitmap);
    });
}

void TfrmImageEditor::actPasteExecute()
{
    run([&] {
        finishAdjust();
        const QImage before = ImgViewEdit->bitmap();
        const QRect region = selectionForCommands();
        // The paste works on a copy of the region or of the whole picture, so when it returns
        // false the displayed picture and the history are untouched.
        FWorkBitmap = FHasSelection ? copyRegion(before, region) : before;
        if (!PasteBitmap32FromClipboard(FWorkBitmap))
            return;
        if (FHasSelection) {
            QImage pasted = before;
            // Blending by alpha means that fully transparent pixels of the result leave the
            // picture below them as it was.
            composeRegion(pasted, FWorkBitmap, region.topLeft());
            showEdited(before, pasted);
        } else {
            showEdited(before, FWorkBitmap);
        }
    });
}

void TfrmImageEditor::actRotateExecute()
{
    run([&] {
        // The panel's step must be recorded before the turn: undo turns the displayed pixels back
        // first and only then restores the picture from before the adjustment.
        finishAdjust();
        showTurned(UndoHistory::Turn::Clockwise, rotatedClockwise(ImgViewEdit->bitmap()));
    });
}

void TfrmImageEditor::actVerticalExecute()
{
    run([&] {
        finishAdjust();
        showTurned(UndoHistory::Turn::Vertical, flippedVertically(ImgViewEdit->bitmap()));
    });
}

void TfrmImageEditor::actHorizontalExecute()
{
    run([&] {
        finishAdjust();
        showTurned(UndoHistory::Turn::Horizontal, flippedHorizontally(ImgViewEdit->bitmap()));
    });
}

// ---- zoom and exit ----

// The zoom steps by tenths from 0.2 to 2.0. After Fit to Window the scale
// may lie between two tenths; the next step goes to the tenth beyond it.
void TfrmImageEditor::setZoom(float scale)
{
    ImgViewEdit->setScale(scale);
    // The small addition makes up for float error: 0.7f times 10 is just below 7 and would
    // otherwise count as 6. A fitted scale of 0.47 gives 4.
    FZoomLevel = int(std::floor(double(scale) * 10.0 + 1e-4));
}

void TfrmImageEditor::actOutExecute()
{
    // Rounds up and then goes one down: 0.47 leads to 0.4, and exactly 0.5 also leads to 0.4. The
    // small subtraction keeps a tenth held slightly too high from rounding up to the next one.
    const int level = int(std::ceil(double(ImgViewEdit->scale()) * 10.0 - 1e-4)) - 1;
    if (level >= 2)
        setZoom(float(level) / 10.0f);
}

void TfrmImageEditor::actInExecute()
{
    // 0.47 leads to 0.5. A fitted scale far below the range, such as 0.05, goes straight to 0.2.
    const int level = std::max(2, int(std::floor(double(ImgViewEdit->scale()) * 10.0 + 1e-4)) + 1);
    if (level <= 20)
        setZoom(float(level) / 10.0f);
}

void TfrmImageEditor::act100Execute()
{
    setZoom(1.0f);
}

void TfrmImageEditor::actFitExecute()
{
    const QImage& pic = ImgViewEdit->bitmap();
    const QSize area = ImgViewEdit->viewport()->size();
    // Also keeps the divisions below from dividing by a width or height of 0.
    if (pic.isNull() || area.isEmpty())
        return;
    // The whole picture in view, enlarged no further than the zoom goes.
    float scale = std::min({float(area.width()) / float(pic.width()), float(area.height()) / float(pic.height()), 2.0f});
    // A rounded float quotient can be a trace too large. The loop steps to the next smaller float
    // until the size, rounded down as in scaledSize(), fits both ways.
    while (scale > 0 && (std::floor(pic.width() * double(scale)) > area.width() ||
                         std::floor(pic.height() * double(scale)) > area.height()))
        scale = std::nextafter(scale, 0.0f);
    if (scale > 0)
        setZoom(scale);
}

void TfrmImageEditor::actExitExecute()
{
    close();
}

void TfrmImageEditor::closeEvent(QCloseEvent* event)
{
    // Exit calls close() and so comes through here too; ignoring the event keeps the window open.
    if (maybeSaveChanges())
        event->accept();
    else
        event->ignore();
}

bool TfrmImageEditor::maybeSaveChanges()
{
    // A preview in the adjust panel is a change too.
    finishAdjust();
    if (!isModified())
        return true;
    const QString name =
        m_documentPath.isEmpty() ? QStringLiteral("Untitled") : imaging::displayPath(imaging::fileNameOf(m_documentPath));
    switch (m_prompts->askUnsavedChanges(this, name)) {
    case UnsavedAnswer::Save:
        actSaveExecute();
        // The save may have failed or its dialog been cancelled, and actSaveExecute() returns
        // nothing, so the modified state decides whether it is all right to go on.
        return !isModified();
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// ---- tone ----

void TfrmImageEditor::actAutoExecute()
{
    run([&] {
        finishAdjust();
        const QImage before = ImgViewEdit->bitmap();
        // Shares its pixels with before until AutoContrast() writes to it, which leaves before as
        // the picture for undo.
        QImage temp = before;
        AutoContrast(temp);
        showEdited(before, temp);
    });
}

void TfrmImageEditor::actAdjustExecute()
{
    // Chosen again while open, the panel goes on from its preview as a new step.
    finishAdjust();
    // Bottom right of the view, as the view's place in the window gives it;
    // kept inside the picture area so it never hides the scroll bars.
    const QRect view = ImgViewEdit->geometry();
    // For a view 800 wide at x = 0 this gives 800 - 241 - 15 = 544.
    int left = view.left() + view.width() - pbMBG->width() - 15;
    int top = view.top() + view.height() - pbMBG->height() - 45;
    const QRect area = ImgViewEdit->viewport()->geometry().adjusted(4, 4, -4, -4);
    // right() is the last column inside the area, hence the + 1. The inner max keeps the upper
    // bound from falling below the lower one when the area is smaller than the panel, which
    // std::clamp does not allow.
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() + 1 - pbMBG->width()));
    top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - pbMBG->height()));
    pbMBG->move(left, top);
    pbMBG->show();
    pbMBG->raise();
    try {
        FWorkBitmap = ImgViewEdit->bitmap();
        FAdjustPreview = FWorkBitmap;
        // Set before the sliders are reset, because a slider that moves redraws the preview from
        // this picture at once.
        FAdjustSource = FAdjustPreview;
        FContrastPos = 0;
        FBrightnessPos = 0;
        Edit1->setText(QStringLiteral("0"));
        Edit2->setText(QStringLiteral("0"));
        TrackBar1->setValue(0);
        TrackBar2->setValue(0);
        // 100 is a gamma of 1.00. Resetting may redraw the preview after each slider that moves;
        // the last redraw has all three at their starting positions.
        TrackBar3->setValue(100);
    } catch (...) {
        // The panel opens whatever went wrong while preparing it.
    }
}

void TfrmImageEditor::ApplyAdjustments(QImage& picture) const
{
    // The order is part of the result: each step rounds to whole values and clamps to 0..255
    // before the next one reads them. A gamma position of 150 is passed as 1.5.
    AdjustContrast(picture, FContrastPos / 100.0);
    AdjustBrightness(picture, FBrightnessPos / 100.0);
    AdjustGamma(picture, FGammaPos / 100.0);
}

void TfrmImageEditor::RefreshAdjustPreview()
{
    // Starts again from the untouched source each time, so the rounding of earlier previews does
    // not add up while a slider is dragged.
    FAdjustPreview = FAdjustSource;
    ApplyAdjustments(FAdjustPreview);
    setDisplayed(FAdjustPreview);
}

void TfrmImageEditor::TrackBar1Change()
{
    const double c = TrackBar1->value(), b = TrackBar2->value(), g = TrackBar3->value();
    // Edit1KeyPress() calls this once more after moving the sliders; with nothing changed, the
    // redraw is skipped.
    if (c == FContrastPos && b == FBrightnessPos && g == FGammaPos)
        return;
    FContrastPos = c;
    FBrightnessPos = b;
    FGammaPos = g;
    Edit1->setText(QString::number(TrackBar1->value()));
    Edit2->setText(QString::number(TrackBar2->value()));
    // Position 250 is shown as 2.5, or 2,5 where the locale uses a comma, in a form readDecimal()
    // can read back.
    Edit3->setText(QLocale().toString(g / 100.0, 'g', 15));
    run([&] { RefreshAdjustPreview(); });
}

void TfrmImageEditor::Edit1KeyPress()
{
    // All three boxes are read before any slider moves: a moved slider
    // rewrites the boxes, which would otherwise lose what was typed in the
    // later ones.
    const int contrast = readWholeNumber(Edit1->text(), -100, 100);
    const int brightness = readWholeNumber(Edit2->text(), -100, 100);
    // Rounded rather than cut off, because 1.15 * 100 is slightly below 115 in a double. A typed 7
    // becomes 700 and is limited to 500.
    const int gamma = roundHalfEven(std::clamp(readDecimal(Edit3->text()) * 100.0, 0.0, 500.0));
    TrackBar1->setValue(contrast);
    TrackBar2->setValue(brightness);
    TrackBar3->setValue(gamma);
    // setValue() emits nothing when the slider already stands at that value, so the handler is
    // also called directly.
    TrackBar1Change();
}

void TfrmImageEditor::btnOkClick()
{
    run([&] {
        // Computes the result afresh from the source and the stored positions instead of relying
        // on an earlier preview.
        RefreshAdjustPreview();
        FWorkBitmap = FAdjustPreview;
        // Compares the pictures themselves, so accepting the panel without an effect adds no undo
        // step.
        if (FWorkBitmap != FAdjustSource)
            showEdited(FAdjustSource, FWorkBitmap);
        else
            setDisplayed(FWorkBitmap);
    });
    // Outside run(), so the panel closes even after an error has been shown.
    pbMBG->hide();
}

void TfrmImageEditor::btnCancelClick()
{
    // The previews were never recorded, so putting the source back is enough and the history stays
    // as it is.
    run([&] { setDisplayed(FAdjustSource); });
    pbMBG->hide();
}

bool TfrmImageEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2 || watched == Edit3)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Edit1KeyPress();
            // Returning true ends the key's handling here; other keys go on to the box as usual.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- input and output ----

void TfrmImageEditor::actOpenExecute()
{
    // Asked before the file dialog, so answering Cancel leaves the current picture and its history
    // alone.
    if (!maybeSaveChanges())
        return;
    const QString folder = m_documentPath.isEmpty() ? QDir::homePath() : QFileInfo(m_documentPath).absolutePath();
    const std::optional<QString> chosen = m_prompts->askOpenPath(this, folder, openNameFilters());
    if (chosen)
        openFile(*chosen);
}

bool TfrmImageEditor::openFile(const QString& path)
{
    bool opened = false;
    run([&] {
        QImage loaded;
        QByteArray profile;
        // Loads into local variables and throws before any member changes, so a file that cannot
        // be read leaves the open picture, its selection and its history in place.
        if (!LoadPicture32(path, loaded, &profile))
            throw std::runtime_error(
                QStringLiteral("\"%1\" is not a picture Lumifix can read.")
                    .arg(imaging::displayPath(imaging::fileNameOf(path)))
                    .toStdString());
        // Hidden directly rather than through finishAdjust(), since a step recorded for the old
        // picture would be cleared below anyway.
        pbMBG->hide();
        DropSelection();
        FPicturePath = path;
        m_documentPath = path;
        m_documentType = saveTypeForPath(path);
        sbMainText->setText(imaging::displayPath(path));
        ImgViewEdit->setColourProfile(profile);
        setDisplayed(loaded);
        m_history.clear();
        m_savedState = m_history.state();
        // Set last, so it stays false when something above throws.
        opened = true;
    });
    return opened;
}

// Over the file being edited, in its own type; a picture of a type the
// editor does not write, or none, asks for a name as Save As does.
void TfrmImageEditor::actSaveExecute()
{
    finishAdjust();
    if (!m_documentType || m_documentPath.isEmpty()) {
        actSaveAsExecute();
        return;
    }
    // The type is known to be set here, because the test above sent a missing one to Save As.
    run([&] { writeDocument(m_documentPath, *m_documentType); });
}

void TfrmImageEditor::actSaveAsExecute()
{
    finishAdjust();
    run([&] {
        const QFileInfo current(m_documentPath);
        SavePictureDlg.folder = m_documentPath.isEmpty() ? QString() : current.absolutePath();
        // Drops only the last extension: "photo.old.png" suggests "photo.old".
        SavePictureDlg.fileName = current.completeBaseName();
        const std::optional<SaveAnswer> answer = m_prompts->askSavePath(this, SavePictureDlg);
        if (!answer)
            return;
        // Limited before the cast, so an index outside the list still gives one of the save types.
        const int index = std::clamp(answer->typeIndex, 1, kSaveTypeCount);
        const auto type = static_cast<SaveType>(index);
        SavePictureDlg.filterIndex = index;
        SavePictureDlg.defaultExtension = defaultExtensionFor(type);
        writeDocument(answer->path, type);
    });
}

void TfrmImageEditor::writeDocument(const QString& path, SaveType type)
{
    FSaveBitmap = ImgViewEdit->bitmap();
    // The metadata carried into a JPEG comes from the file the picture was opened from.
    imaging::writeFileAtomically(path, encodeForSave(FSaveBitmap, type, FPicturePath, ImgViewEdit->colourProfile()));
    // Reached only when encoding and writing did not throw. After a failure the path, the type and
    // the saved state stay as they were, so the picture still counts as changed. FPicturePath is
    // left alone, as it names the source of the metadata for later saves.
    m_documentPath = path;
    m_documentType = type;
    m_savedState = m_history.state();
    sbMainText->setText(imaging::displayPath(path));
}

} // namespace lumifix
