/*
 * Edits the open view's presentation script in place. m_listAll shows every box of the view as a
 * tag, and m_listStepTags shows the tags of the step chosen in m_listSteps. Each m_listSteps row
 * keeps in Qt::UserRole the index of its step in the view's m_steps, or -1 for a placeholder row
 * not yet backed by a step. Typed seconds and name reach the m_str members through TakeControls
 * and are flagged by m_bStepChanged; CommitCurrentStep writes them into the view when the step
 * selection changes, a step moves, or Run is pressed. Lists are changed under QSignalBlocker, so
 * the selection handlers run only when called on purpose.
 */
#include "app/editor/CDlgScript.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/PresentationStep.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CSampleButton3.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

// Most characters the name field keeps; OnStepNameChange cuts longer typing to this length.
constexpr int kNameChars = 15;
// Range the spin arrows wrap within: up from 30 gives 1, down from 1 gives 30.
constexpr int kSpinMin = 1;
constexpr int kSpinMax = 30;

QPushButton* MakeButton(unsigned text, QWidget* parent) {
    auto* b = new QPushButton(LoadString(text), parent);
    // Not auto-default, so Enter does not press whichever of these has focus; Run is the one
    // default button.
    b->setAutoDefault(false);
    return b;
}

QListWidget* MakeList(QWidget* parent, QAbstractItemView::SelectionMode mode) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(mode);
    return list;
}

} // namespace

QString ScriptTagLabel(int box, const std::string& text) {
    // Cut to 30 characters first; each \r and \n then becomes one space, so "a\r\nb" shows as "a
    // b" on a single list line.
    QString shown = QString::fromStdString(text).left(30);
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Box indices start at 0 but are shown from 1.
    return FormatText(LoadString(IDS_SCRIPT_TAG_LABEL), {QString::number(box + 1)}) + shown;
}

QString ScriptStepLabel(int place, const QString& name) {
    if (name.isEmpty())
        return FormatText(LoadString(IDS_SCRIPT_STEP), {QString::number(place)});
    return FormatText(LoadString(IDS_SCRIPT_STEP_NAMED), {QString::number(place), name});
}

int ParseTypedNumber(const QString& text) {
    long long value = 0;
    // Reads only the leading digits after trimming: "12s" gives 12, while "x5" and "" give 0.
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
        // Checked after each digit, so long input stops at INT_MAX before the long long can
        // overflow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

CDlgScript::CDlgScript(CQuillonEditView* view, QWidget* parent) : QDialog(parent), m_pView(view) {
    setWindowTitle(LoadString(IDS_SCRIPT_TITLE));
    BuildControls();
}

CDlgScript::~CDlgScript() = default;

void CDlgScript::BuildControls() {
    m_listAll = MakeList(this, QAbstractItemView::ExtendedSelection);
    m_listStepTags = MakeList(this, QAbstractItemView::ExtendedSelection);
    m_listSteps = MakeList(this, QAbstractItemView::SingleSelection);
    m_btnAdd = new QPushButton(QStringLiteral(">>"), this);
    m_btnRemove = new QPushButton(QStringLiteral("<<"), this);
    m_btnNewStep = MakeButton(IDS_SCRIPT_NEW_STEP, this);
    m_btnDeleteStep = MakeButton(IDS_SCRIPT_DELETE_STEP, this);
    m_btnSave = MakeButton(IDS_SCRIPT_SAVE, this);
    m_btnClear = MakeButton(IDS_SCRIPT_CLEAR, this);
    m_btnUp = MakeButton(IDS_SCRIPT_UP, this);
    m_btnDown = MakeButton(IDS_SCRIPT_DOWN, this);
    m_btnRun = new QPushButton(LoadString(IDS_SCRIPT_RUN), this);
    m_btnRun->setDefault(true);
    m_btnClose = MakeButton(IDS_SCRIPT_CLOSE, this);
    m_editSeconds = new QLineEdit(this);
    // Only digits can be typed, but an empty field is allowed and parses as 0.
    m_editSeconds->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_spinUp = new QToolButton(this);
    m_spinUp->setArrowType(Qt::UpArrow);
    m_spinDown = new QToolButton(this);
    m_spinDown->setArrowType(Qt::DownArrow);
    m_editName = new QLineEdit(this);
    m_editContent = new QPlainTextEdit(this);
    m_editContent->setReadOnly(true);
    m_preview = new CSampleButton3(this);
    m_preview->setMinimumHeight(130);
    m_chkRepeat = new QCheckBox(LoadString(IDS_SCRIPT_REPEAT), this);
    m_chkOneStep = new QCheckBox(LoadString(IDS_SCRIPT_ONE_STEP_ONLY), this);
    // Laid out but hidden; nothing in this file shows it.
    m_chkOneStep->hide();
    // Only Add, Clear and Close start enabled; OnInitDialog and the handlers enable the rest as
    // the script allows.
    for (QPushButton* b :
         {m_btnRemove, m_btnNewStep, m_btnDeleteStep, m_btnSave, m_btnUp, m_btnDown, m_btnRun})
        b->setEnabled(false);

    connect(m_listAll, &QListWidget::itemSelectionChanged, this, &CDlgScript::OnAllTagsSelChange);
    connect(m_listStepTags, &QListWidget::itemSelectionChanged, this, &CDlgScript::OnStepTagsSelChange);
    connect(m_listSteps, &QListWidget::itemSelectionChanged, this, &CDlgScript::OnStepsSelChange);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgScript::OnAddTags);
    connect(m_btnRemove, &QPushButton::clicked, this, &CDlgScript::OnRemoveTags);
    connect(m_btnNewStep, &QPushButton::clicked, this, &CDlgScript::OnNewStep);
    connect(m_btnDeleteStep, &QPushButton::clicked, this, &CDlgScript::OnDeleteStep);
    connect(m_btnClear, &QPushButton::clicked, this, &CDlgScript::OnClearScript);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgScript::OnSaveScript);
    connect(m_btnUp, &QPushButton::clicked, this, &CDlgScript::OnStepUp);
    connect(m_btnDown, &QPushButton::clicked, this, &CDlgScript::OnStepDown);
    connect(m_btnRun, &QPushButton::clicked, this, &CDlgScript::accept);
    connect(m_btnClose, &QPushButton::clicked, this, &CDlgScript::reject);
    // textEdited fires for typing only, not for setText, so FillControls never marks the step
    // changed.
    connect(m_editSeconds, &QLineEdit::textEdited, this, &CDlgScript::OnSecondsChange);
    connect(m_editName, &QLineEdit::textEdited, this, &CDlgScript::OnStepNameChange);
    connect(m_spinUp, &QToolButton::clicked, this, [this] { StepSpin(1); });
    connect(m_spinDown, &QToolButton::clicked, this, [this] { StepSpin(-1); });

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_btnAdd);
    middle->addWidget(m_btnRemove);
    middle->addStretch();
    auto* seconds = new QHBoxLayout;
    seconds->addWidget(m_editSeconds);
    seconds->addWidget(m_spinUp);
    seconds->addWidget(m_spinDown);
    auto* stepButtons = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_btnNewStep), static_cast<QWidget*>(m_btnDeleteStep),
                       static_cast<QWidget*>(new QLabel(LoadString(IDS_SCRIPT_INTERVAL), this))})
        stepButtons->addWidget(w);
    stepButtons->addLayout(seconds);
    stepButtons->addWidget(new QLabel(LoadString(IDS_SCRIPT_STEP_NAME), this));
    stepButtons->addWidget(m_editName);
    stepButtons->addStretch();
    stepButtons->addWidget(m_btnSave);
    stepButtons->addWidget(m_btnClear);
    auto* upDown = new QHBoxLayout;
    upDown->addWidget(m_btnUp);
    upDown->addWidget(m_btnDown);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chkRepeat);
    bottom->addWidget(m_chkOneStep);
    bottom->addStretch();
    bottom->addWidget(m_btnRun);
    bottom->addWidget(m_btnClose);

    // Five columns: all tags, the >> and << buttons, the step's tags, the step controls, and the
    // steps; the content, preview and bottom row span all five.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadString(IDS_SCRIPT_ALL_TAGS), this), 0, 0);
    grid->addWidget(new QLabel(LoadString(IDS_SCRIPT_STEP_TAGS), this), 0, 2);
    grid->addWidget(new QLabel(LoadString(IDS_SCRIPT_STEPS), this), 0, 4);
    grid->addWidget(m_listAll, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_listStepTags, 1, 2);
    grid->addLayout(stepButtons, 1, 3);
    grid->addWidget(m_listSteps, 1, 4);
    grid->addLayout(upDown, 2, 4);
    grid->addWidget(new QLabel(LoadString(IDS_SCRIPT_CONTENT), this), 3, 0);
    grid->addWidget(m_editContent, 4, 0, 1, 5);
    grid->addWidget(m_preview, 5, 0, 1, 5);
    grid->addLayout(bottom, 6, 0, 1, 5);
}

// ---- small helpers

int CDlgScript::StepCount() const {
    // Without a view there are no steps, so every index check below fails.
    return m_pView ? static_cast<int>(m_pView->m_steps.size()) : 0;
}

bool CDlgScript::IsStep(int data) const {
    // A placeholder row's -1 fails this, as does any index left past the end of m_steps.
    return data >= 0 && data < StepCount();
}

int CDlgScript::EntryData(int row) const {
    const QListWidgetItem* item = m_listSteps->item(row);
    // A missing row gives -1, the same as a placeholder.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void CDlgScript::SetEntryData(int row, int data) {
    if (QListWidgetItem* item = m_listSteps->item(row))
        item->setData(Qt::UserRole, data);
}

QString CDlgScript::TagLabel(int box) const {
    // An index outside the view's boxes still gets a numbered label, with no text.
    if (!m_pView || box < 0 || box >= static_cast<int>(m_pView->m_boxes.size()))
        return ScriptTagLabel(box, {});
    return ScriptTagLabel(box, m_pView->m_boxes[static_cast<size_t>(box)].m_strText);
}

QString CDlgScript::StepLabel(int place, int step) const {
    if (!IsStep(step))
        return ScriptStepLabel(place, {});
    return ScriptStepLabel(place, QString::fromStdString(m_pView->m_steps[static_cast<size_t>(step)].name));
}

void CDlgScript::SetStepsSelection(int row) {
    // Blocks itemSelectionChanged so OnStepsSelChange does not commit or reload here; m_nCurStep
    // is set by hand to match the row.
    const QSignalBlocker block(m_listSteps);
    m_listSteps->clearSelection();
    m_listSteps->setCurrentRow(row);
    m_nCurStep = row;
}

void CDlgScript::TakeControls() {
    // The commit code reads only these members, so this must run before CommitCurrentStep to
    // include what is in the fields.
    m_strSeconds = m_editSeconds->text();
    m_strName = m_editName->text();
    m_bRepeat = m_chkRepeat->isChecked();
}

void CDlgScript::FillControls() {
    m_editSeconds->setText(m_strSeconds);
    m_editName->setText(m_strName);
    m_editContent->setPlainText(m_strContent);
    m_chkRepeat->setChecked(m_bRepeat);
}

void CDlgScript::StepSpin(int delta) {
    // Wraps at the ends: "30" up gives 1, and "" down gives 0 - 1 = -1, which wraps to 30.
    int value = ParseTypedNumber(m_editSeconds->text()) + delta;
    if (value > kSpinMax)
        value = kSpinMin;
    else if (value < kSpinMin)
        value = kSpinMax;
    m_editSeconds->setText(QString::number(value));
    // setText does not emit textEdited, so the change is recorded by calling the handler directly.
    OnSecondsChange();
}

// ---- opening and closing

int CDlgScript::exec() {
    // Refills the lists on every run, before the event loop starts.
    OnInitDialog();
    return QDialog::exec();
}

void CDlgScript::OnInitDialog() {
    if (!m_pView)
        return;
    // The repeat box starts from the view's loop setting.
    m_bRepeat = m_pView->m_bPresentationLoop;
    {
        const QSignalBlocker block(m_listAll);
        m_listAll->clear();
        for (int b = 0; b < static_cast<int>(m_pView->m_boxes.size()); ++b) {
            auto* item = new QListWidgetItem(TagLabel(b), m_listAll);
            item->setData(Qt::UserRole, b);
        }
    }
    const int count = StepCount();
    if (count > 0) {
        {
            const QSignalBlocker block(m_listSteps);
            for (int n = 0; n < count; ++n) {
                // Rows follow the order FindStep gives for places 0 to count-1; a negative result
                // adds no row for that place.
                const int s = m_pView->FindStep(n);
                if (s < 0)
                    continue;
                auto* item = new QListWidgetItem(StepLabel(n + 1, s), m_listSteps);
                item->setData(Qt::UserRole, s);
            }
        }
        SetStepsSelection(0);
        // Called directly because SetStepsSelection blocks the signal; nothing is changed yet, so
        // the commit inside does nothing and the first step's tags and fields are loaded.
        OnStepsSelChange();
        m_btnRun->setEnabled(true);
        m_btnNewStep->setEnabled(true);
    } else {
        {
            const QSignalBlocker block(m_listSteps);
            // An empty script starts with one placeholder row, which becomes a step once it has
            // tags.
            auto* item = new QListWidgetItem(ScriptStepLabel(1, {}), m_listSteps);
            item->setData(Qt::UserRole, -1);
        }
        SetStepsSelection(0);
        // Default interval of 4 seconds for the first new step.
        m_strSeconds = QStringLiteral("4");
    }
    m_btnSave->setEnabled(m_pView->m_bScriptModified);
    m_preview->m_nPictureId = m_nPictureId;
    FillControls();
    // From here on, typing in the fields counts as an edit.
    m_bInitialized = true;
}

void CDlgScript::accept() {
    // Run commits the current step's pending edits into the view before closing with IDOK.
    TakeControls();
    CommitCurrentStep();
    m_bStepChanged = false;
    done(IDOK);
}

void CDlgScript::reject() {
    // Close takes the field values into the members but commits nothing; earlier commits stay in
    // the view.
    TakeControls();
    done(IDCANCEL);
}

// ---- steps

int CDlgScript::AppendStepFromFields(int number) {
    PresentationStep step;
    step.createdAs = step.number = number;
    // Held to 1..10: "" parses as 0 and gives 1, while "25" gives 10.
    step.seconds = std::clamp(ParseTypedNumber(m_strSeconds), 1, 10);
    step.name = CutUtf8(m_strName.toStdString(), kStepNameBytes);
    for (int i = 0; i < m_listStepTags->count(); ++i)
        step.boxes.push_back(m_listStepTags->item(i)->data(Qt::UserRole).toInt());
    m_pView->m_steps.push_back(std::move(step));
    // Index of the new step in m_steps, which the caller stores as the row's data.
    return StepCount() - 1;
}

void CDlgScript::CommitCurrentStep() {
    if (!m_pView || m_listSteps->count() == 0 || m_nCurStep < 0 || m_nCurStep >= m_listSteps->count())
        return;
    const int d = EntryData(m_nCurStep);
    // With 2 steps the placeholder sits at row 2, which passes, since 2 is not above StepCount.
    if (m_nCurStep > StepCount())
        return;
    // A placeholder becomes a new step only if it has tags; with none, its row is removed and New
    // step enabled again.
    if (d < 0) {
        if (m_listStepTags->count() > 0) {
            SetEntryData(m_nCurStep, AppendStepFromFields(m_nCurStep + 1));
        } else {
            const QSignalBlocker block(m_listSteps);
            delete m_listSteps->takeItem(m_nCurStep);
            m_btnNewStep->setEnabled(true);
        }
        return;
    }
    // An existing step is written only when something was edited since it was loaded.
    if (!m_bStepChanged || !IsStep(d))
        return;
    PresentationStep& step = m_pView->m_steps[static_cast<size_t>(d)];
    step.seconds = ParseTypedNumber(m_strSeconds);
    step.name = CutUtf8(m_strName.toStdString(), kStepNameBytes);
    // An emptied tag list leaves the step's tags as they were, so committing never empties a
    // step's tags.
    if (m_listStepTags->count() == 0)
        return;
    std::vector<int32_t> listed;
    for (int i = 0; i < m_listStepTags->count(); ++i)
        listed.push_back(m_listStepTags->item(i)->data(Qt::UserRole).toInt());
    // Merges by keeping the step's own order: unlisted tags are dropped and newly listed ones
    // appended, so a step {5,1} with the list {1,5,2} becomes {5,1,2}.
    std::erase_if(step.boxes,
                  [&](int32_t b) { return std::find(listed.begin(), listed.end(), b) == listed.end(); });
    for (int32_t b : listed)
        if (std::find(step.boxes.begin(), step.boxes.end(), b) == step.boxes.end())
            step.boxes.push_back(b);
}

void CDlgScript::OnStepsSelChange() {
    // Commits the previous row (m_nCurStep) before the new one loads; the commit does not clear
    // m_bStepChanged, so it still tells whether there were edits.
    CommitCurrentStep();
    const bool committed = m_bStepChanged;
    m_bStepChanged = false;
    m_listStepTags->clear();
    const int s = m_listSteps->currentRow();
    // A current row that is not selected loads nothing, and the tag list stays empty.
    if (s < 0 || !m_listSteps->item(s)->isSelected())
        return;
    m_nCurStep = s;
    if (!m_pView)
        return;
    const int count = StepCount();
    // A row past the step count shows empty fields and cannot move down or be deleted.
    if (s > count) {
        m_btnDown->setEnabled(false);
        m_btnDeleteStep->setEnabled(false);
        m_strName.clear();
        FillControls();
        return;
    }
    if (committed) {
        // Saving is offered only when there is more than one step.
        m_btnSave->setEnabled(count > 1);
        m_pView->m_bScriptModified = true;
    }
    const int d = EntryData(s);
    if (d < 0) {
        m_btnDeleteStep->setEnabled(false);
        return;
    }
    if (!IsStep(d) || s >= count) {
        m_btnDeleteStep->setEnabled(false);
        return;
    }
    const PresentationStep& step = m_pView->m_steps[static_cast<size_t>(d)];
    {
        const QSignalBlocker block(m_listStepTags);
        for (int32_t b : step.boxes) {
            auto* item = new QListWidgetItem(TagLabel(b), m_listStepTags);
            item->setData(Qt::UserRole, b);
        }
    }
    m_strSeconds = QString::number(step.seconds);
    m_strName = QString::fromStdString(step.name);
    FillControls();
    // Delete is offered only for a step that has tags.
    m_btnDeleteStep->setEnabled(!step.boxes.empty());
    m_btnUp->setEnabled(s > 0);
    m_btnDown->setEnabled(s != m_listSteps->count() - 1);
}

// Appends a placeholder row at the end and selects it; signals are blocked, so no handler commits
// or reloads in between.
void CDlgScript::BeginNewStepEntry(int place) {
    {
        const QSignalBlocker block(m_listSteps);
        auto* item = new QListWidgetItem(ScriptStepLabel(place, {}), m_listSteps);
        item->setData(Qt::UserRole, -1);
    }
    {
        const QSignalBlocker block(m_listAll);
        m_listAll->clearSelection();
    }
    SetStepsSelection(m_listSteps->count() - 1);
    m_strName.clear();
    {
        const QSignalBlocker block(m_listStepTags);
        m_listStepTags->clear();
    }
    // New step stays off until the placeholder gets tags in OnAddTags.
    m_btnNewStep->setEnabled(false);
    m_btnDown->setEnabled(false);
    m_pView->m_bScriptModified = true;
    m_bStepChanged = false;
    m_btnSave->setEnabled(StepCount() > 1);
    m_btnRun->setEnabled(true);
    FillControls();
}

void CDlgScript::OnNewStep() {
    TakeControls();
    const int s = m_listSteps->currentRow();
    if (s < 0 || !m_pView)
        return;
    const int n = m_listSteps->count();
    const int d = EntryData(s);
    // A current step with tags only gets a new placeholder after it; otherwise tags chosen for the
    // current row are first saved as a new step numbered n, the row count. With neither, nothing
    // happens.
    if (IsStep(d) && !m_pView->m_steps[static_cast<size_t>(d)].boxes.empty()) {
        BeginNewStepEntry(n + 1);
    } else if (m_listStepTags->count() > 0) {
        SetEntryData(s, AppendStepFromFields(n));
        BeginNewStepEntry(n + 1);
    }
}

void CDlgScript::MoveStep(int direction) {
    // Pending edits are committed first so they stay with their step when it moves.
    if (m_bStepChanged) {
        TakeControls();
        CommitCurrentStep();
        m_bStepChanged = false;
    }
    const int s = m_listSteps->currentRow();
    const int other = s + direction;
    if (s < 0 || other < 0 || other >= m_listSteps->count())
        return;
    const int ds = EntryData(s);
    const int dn = EntryData(other);
    if (!IsStep(ds) || !IsStep(dn))
        return;
    // Only the two steps' numbers and the rows' indices swap; both steps keep their places in
    // m_steps. Moving row 2 up turns its step's number 3 into 2, and row 1's step's 2 into 3.
    m_pView->m_steps[static_cast<size_t>(ds)].number += direction;
    m_pView->m_steps[static_cast<size_t>(dn)].number -= direction;
    {
        const QSignalBlocker block(m_listSteps);
        m_listSteps->item(other)->setText(StepLabel(other + 1, ds));
        m_listSteps->item(other)->setData(Qt::UserRole, ds);
        m_listSteps->item(s)->setText(StepLabel(s + 1, dn));
        m_listSteps->item(s)->setData(Qt::UserRole, dn);
    }
    SetStepsSelection(other);
    const bool first = other == 0;
    const bool last = other == m_listSteps->count() - 1;
    m_btnUp->setEnabled(!first);
    m_btnDown->setEnabled(!last);
    m_pView->m_bScriptModified = true;
    m_btnSave->setEnabled(StepCount() > 1);
}

void CDlgScript::OnStepUp() {
    MoveStep(-1);
}

void CDlgScript::OnStepDown() {
    MoveStep(1);
}

void CDlgScript::OnDeleteStep() {
    const int s = m_listSteps->currentRow();
    if (s < 0 || !m_pView)
        return;
    const int d = EntryData(s);
    if (!IsStep(d))
        return;
    // Erasing shifts every later step down one index, so any row holding a larger index is
    // decremented to match.
    m_pView->m_steps.erase(m_pView->m_steps.begin() + d);
    {
        const QSignalBlocker block(m_listSteps);
        delete m_listSteps->takeItem(s);
        for (int row = 0; row < m_listSteps->count(); ++row) {
            int data = EntryData(row);
            if (data > d)
                SetEntryData(row, --data);
            // Rows above the deleted one keep their labels; from it down, rows are relabelled, and
            // their steps renumbered, as row + 1.
            if (row < s)
                continue;
            m_listSteps->item(row)->setText(StepLabel(row + 1, data));
            if (IsStep(data))
                m_pView->m_steps[static_cast<size_t>(data)].number = row + 1;
        }
    }
    m_pView->m_bScriptModified = true;
    // The deleted step's unsaved edits go with it; they must not land on the step shown next.
    m_bStepChanged = false;
    {
        const QSignalBlocker block(m_listSteps);
        // Picks the row now at the deleted place, or the new last row; with no rows left, this
        // gives -1 and no current row.
        m_listSteps->setCurrentRow(std::min(s, m_listSteps->count() - 1));
    }
    // A negative m_nCurStep makes the commit inside OnStepsSelChange do nothing.
    m_nCurStep = -1;
    OnStepsSelChange();
    m_btnRun->setEnabled(StepCount() > 0);
    m_btnSave->setEnabled(StepCount() > 1);
}

void CDlgScript::OnClearScript() {
    if (!m_pView)
        return;
    {
        const QSignalBlocker a(m_listStepTags);
        const QSignalBlocker b(m_listSteps);
        m_listStepTags->clear();
        m_listSteps->clear();
        auto* item = new QListWidgetItem(ScriptStepLabel(1, {}), m_listSteps);
        item->setData(Qt::UserRole, -1);
    }
    // The view's steps are emptied at once, and the view stays marked modified even though Save is
    // turned off below.
    m_pView->m_steps.clear();
    m_pView->m_bScriptModified = true;
    m_bStepChanged = false;
    SetStepsSelection(0);
    m_strName.clear();
    for (QPushButton* b : {m_btnNewStep, m_btnDeleteStep, m_btnUp, m_btnDown, m_btnRun, m_btnSave})
        b->setEnabled(false);
    FillControls();
}

void CDlgScript::OnSaveScript() {
    // Save is turned off only when the view reports success.
    if (m_pView && m_pView->SavePresentationScript(m_nPictureId))
        m_btnSave->setEnabled(false);
}

// ---- tags

void CDlgScript::ShowTagInPreview(int box, const QString& text) {
    if (!m_pView || box < 0 || box >= static_cast<int>(m_pView->m_boxes.size()))
        return;
    const CAnnotationEdit& b = m_pView->m_boxes[static_cast<size_t>(box)];
    m_strContent = QString::fromStdString(b.m_strText);
    // Position in thousandths of the picture size: x 320 on a 640-wide picture gives 500; a size
    // of 0 gives 0.
    m_preview->m_nRegionX = m_cxPicture ? b.m_x * 1000 / m_cxPicture : 0;
    m_preview->m_nRegionY = m_cyPicture ? b.m_y * 1000 / m_cyPicture : 0;
    // Captions and tags use the view's separate font and colours.
    if (b.m_bCaption) {
        m_preview->m_pFont = &m_pView->m_fontCaption.GetFont();
        m_preview->m_crBack = m_pView->m_crCaptionBack;
        m_preview->m_crText = m_pView->m_crCaptionText;
    } else {
        m_preview->m_pFont = &m_pView->m_fontTag.GetFont();
        m_preview->m_crBack = m_pView->m_crTagBack;
        m_preview->m_crText = m_pView->m_crTagText;
    }
    m_preview->m_strText = text;
    m_preview->SplitText();
    m_preview->update();
}

void CDlgScript::OnAllTagsSelChange() {
    const QList<QListWidgetItem*> selected = m_listAll->selectedItems();
    // A single selected tag is previewed; none or several clear the preview and the content field.
    if (selected.size() == 1) {
        const int box = selected.front()->data(Qt::UserRole).toInt();
        ShowTagInPreview(
            box, m_pView ? QString::fromStdString(m_pView->m_boxes[static_cast<size_t>(box)].m_strText)
                         : QString());
    } else {
        m_strContent.clear();
        m_preview->m_strText.clear();
        m_preview->SplitText();
        m_preview->update();
    }
    m_editContent->setPlainText(m_strContent);
}

void CDlgScript::OnStepTagsSelChange() {
    // Enabled on any selection change, even one that leaves nothing selected; OnRemoveTags turns
    // it off again.
    m_btnRemove->setEnabled(true);
    const QList<QListWidgetItem*> selected = m_listStepTags->selectedItems();
    const int box = selected.size() == 1 ? selected.front()->data(Qt::UserRole).toInt() : -1;
    if (m_pView && box >= 0 && box < static_cast<int>(m_pView->m_boxes.size())) {
        m_strContent = QString::fromStdString(m_pView->m_boxes[static_cast<size_t>(box)].m_strText);
        ShowTagInPreview(box, m_strContent);
    } else {
        m_strContent.clear();
        m_preview->m_strText.clear();
        m_preview->SplitText();
        m_preview->update();
    }
    m_editContent->setPlainText(m_strContent);
}

void CDlgScript::OnAddTags() {
    const QSignalBlocker block(m_listStepTags);
    // Tags already in the step are skipped, so each box appears once per step; m_bStepChanged is
    // set only when one is added.
    for (QListWidgetItem* item : m_listAll->selectedItems()) {
        const int t = item->data(Qt::UserRole).toInt();
        bool listed = false;
        for (int i = 0; i < m_listStepTags->count() && !listed; ++i)
            listed = m_listStepTags->item(i)->data(Qt::UserRole).toInt() == t;
        if (listed)
            continue;
        auto* added = new QListWidgetItem(TagLabel(t), m_listStepTags);
        added->setData(Qt::UserRole, t);
        m_bStepChanged = true;
    }
    m_btnNewStep->setEnabled(true);
}

void CDlgScript::OnRemoveTags() {
    {
        const QSignalBlocker block(m_listStepTags);
        // Walks backwards so takeItem does not shift rows still to be checked.
        for (int i = m_listStepTags->count() - 1; i >= 0; --i)
            if (m_listStepTags->item(i)->isSelected())
                delete m_listStepTags->takeItem(i);
    }
    m_bStepChanged = true;
    m_btnRemove->setEnabled(false);
}

// ---- typing

void CDlgScript::OnSecondsChange() {
    // Ignores changes made before OnInitDialog has filled the controls.
    if (!m_bInitialized)
        return;
    m_bStepChanged = true;
    TakeControls();
}

void CDlgScript::OnStepNameChange() {
    // m_bInNameChange keeps this from re-entering while the field is rewritten below.
    if (!m_bInitialized || m_bInNameChange)
        return;
    m_bInNameChange = true;
    m_bStepChanged = true;
    TakeControls();
    // Cut to 15 characters in the field; on commit the name is also cut to kStepNameBytes bytes of
    // UTF-8.
    if (m_strName.size() > kNameChars) {
        m_strName.truncate(kNameChars);
        m_editName->setText(m_strName);
    }
    const int row = m_listSteps->currentRow();
    if (QListWidgetItem* item = m_listSteps->item(row)) {
        const QSignalBlocker block(m_listSteps);
        // The row label follows the typing at once, before the name is committed to the step.
        item->setText(ScriptStepLabel(row + 1, m_strName));
    }
    m_bInNameChange = false;
}

#include "moc_CDlgScript.cpp"
