// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu: the choices of the line operations, as checkable and
// radio items, remembered between runs, and a word beside the view switches
// whenever one is not the default.
#include "window/mainwindow.h"

#include "window/fonts.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>

namespace ui {

namespace {

// Menu items and stored settings both act on one shared value, m_choices, and showChoices then
// redraws the menu and the summary label from it. A triggered item changes one part of m_choices
// and calls showChoices, while the two list items go through chooseLists, which opens a dialog
// first. restoreChoices replaces m_choices as a whole from the settings, and saveChoices writes it
// back under the same keys. createOptionsMenu has to run before any of the others that redraw,
// because showChoices dereferences the actions it creates.
QAction* checkable(QMenu* menu, const QString& text, const char* name, QActionGroup* group = nullptr)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    if (group != nullptr)
        group->addAction(action);
    return action;
}

// restoreChoices and saveChoices share these keys. Renaming one makes the value a user has already
// stored fall back to its default.
const QString kOrder = QStringLiteral("options/order");
const QString kReverse = QStringLiteral("options/reverse");
const QString kCaseSensitive = QStringLiteral("options/caseSensitive");
const QString kNatural = QStringLiteral("options/naturalNumbers");
const QString kLines = QStringLiteral("options/lines");
const QString kSubtract = QStringLiteral("options/removeListed");
const QString kCommon = QStringLiteral("options/keepListed");
const QString kLineEnds = QStringLiteral("options/lineEnds");

} // namespace

void MainWindow::createOptionsMenu()
{
    m_optionActions = std::make_unique<OptionActions>();
    OptionActions& a = *m_optionActions;
    // One menu, its groups under headings, so that every item has its own
    // access key right after Alt+P.
    QMenu* menu = m_optionsMenu;
    menu->addSection(tr("Order"));
    // An action group is exclusive by default, so checking one order unchecks the others. Reverse,
    // numbers and case are created without a group and so toggle independently.
    auto* orders = new QActionGroup(menu);
    a.alphabetical = checkable(menu, tr("&Alphabetical"), "OrderAlphabetical", orders);
    a.firstOccurrence =
        checkable(menu, tr("As They &First Occur (Deduplicate, Count Dupes)"), "OrderFirstOccurrence", orders);
    a.byCount = checkable(menu, tr("&Most Frequent First (Count Dupes)"), "OrderByCount", orders);
    a.reverse = checkable(menu, tr("&Reverse"), "OrderReverse");
    a.naturalNumbers = checkable(menu, tr("&Numbers by Their Value"), "NaturalNumbers");
    a.caseSensitive = checkable(menu, tr("&Case-Sensitive"), "CaseSensitive");

    menu->addSection(tr("Lines"));
    auto* occurrences = new QActionGroup(menu);
    a.allLines = checkable(menu, tr("All L&ines"), "LinesAll", occurrences);
    a.repeated = checkable(menu, tr("Only Repeate&d Lines (Deduplicate, Count Dupes)"), "LinesRepeated", occurrences);
    a.unique = checkable(menu, tr("Only &Unique Lines (Deduplicate, Count Dupes)"), "LinesUnique", occurrences);
    // Not checkable: choosing it opens a dialog, and the lists picked show up as its tool tip
    // instead of a check mark.
    a.subtract = menu->addAction(tr("Remove the Lines of &Lists\u2026"));
    a.subtract->setObjectName(QStringLiteral("RemoveListed"));
    a.common = menu->addAction(tr("&Keep Only the Lines of Lists\u2026"));
    a.common->setObjectName(QStringLiteral("KeepListed"));
    a.clearLists = menu->addAction(tr("F&orget the Lists"));
    a.clearLists->setObjectName(QStringLiteral("ForgetLists"));

    menu->addSection(tr("Line Ends of the Output"));
    auto* breaks = new QActionGroup(menu);
    a.crLf = checkable(menu, tr("&Windows (CR LF)"), "LineEndsCrLf", breaks);
    a.lf = checkable(menu, tr("Uni&x (LF)"), "LineEndsLf", breaks);

    menu->addSeparator();
    a.defaults = menu->addAction(tr("D&efaults"));
    a.defaults->setObjectName(QStringLiteral("OptionDefaults"));

    // Connects to triggered, which setChecked does not emit, so the setChecked calls in
    // showChoices cannot come back here and loop. The change is applied first, since showChoices
    // reads only m_choices. Radio items ignore the checked flag and set their own value, so
    // choosing the current one again is harmless.
    const auto choose = [this](QAction* action, auto change) {
        connect(action, &QAction::triggered, this, [this, change](bool checked) {
            change(m_choices, checked);
            showChoices();
        });
    };
    using lineops::LineOrder;
    using lineops::Occurrences;
    choose(a.alphabetical, [](Choices& c, bool) { c.order = LineOrder::Alphabetical; });
    choose(a.firstOccurrence, [](Choices& c, bool) { c.order = LineOrder::FirstOccurrence; });
    choose(a.byCount, [](Choices& c, bool) { c.order = LineOrder::ByCount; });
    choose(a.reverse, [](Choices& c, bool on) { c.reverse = on; });
    choose(a.naturalNumbers, [](Choices& c, bool on) { c.naturalNumbers = on; });
    choose(a.caseSensitive, [](Choices& c, bool on) { c.caseSensitive = on; });
    choose(a.allLines, [](Choices& c, bool) { c.occurrences = Occurrences::Any; });
    choose(a.repeated, [](Choices& c, bool) { c.occurrences = Occurrences::Repeated; });
    choose(a.unique, [](Choices& c, bool) { c.occurrences = Occurrences::Unique; });
    choose(a.clearLists, [](Choices& c, bool) {
        c.subtract.clear();
        c.common.clear();
    });
    choose(a.crLf, [](Choices& c, bool) { c.lineBreak = lineops::LineBreak::CrLf; });
    choose(a.lf, [](Choices& c, bool) { c.lineBreak = lineops::LineBreak::Lf; });
    // Resets everything, both lists included, not just the radio and check items.
    choose(a.defaults, [](Choices& c, bool) { c = Choices{}; });
    // Connected without choose, because a cancelled dialog must leave the choices and the display
    // untouched; chooseLists refreshes the display itself.
    connect(a.subtract, &QAction::triggered, this, [this] { chooseLists(true); });
    connect(a.common, &QAction::triggered, this, [this] { chooseLists(false); });
}

// The lists are picked like sources, several at once; they take the place
// of those picked before for the same purpose.
void MainWindow::chooseLists(bool subtract)
{
    const std::optional<QStringList> chosen = m_listDialog.executeMany(
        this, subtract ? tr("Lists Whose Lines Are Removed") : tr("Lists Whose Lines Are Kept"));
    if (!chosen)
        return;
    (subtract ? m_choices.subtract : m_choices.common) = *chosen;
    showChoices();
}

// Brings every item and the label in line with m_choices, so code that changes m_choices must call
// it afterwards. It never changes m_choices itself.
void MainWindow::showChoices()
{
    const OptionActions& a = *m_optionActions;
    using lineops::LineOrder;
    a.alphabetical->setChecked(m_choices.order == LineOrder::Alphabetical);
    a.firstOccurrence->setChecked(m_choices.order == LineOrder::FirstOccurrence);
    a.byCount->setChecked(m_choices.order == LineOrder::ByCount);
    // The order of first occurrence is the source's: there is no other way round.
    a.reverse->setEnabled(m_choices.order != LineOrder::FirstOccurrence);
    // Only the check mark is suppressed; m_choices.reverse keeps its value. With reverse on,
    // switching to first occurrence shows the item unchecked and disabled, and switching back to
    // alphabetical shows it checked again.
    a.reverse->setChecked(m_choices.reverse && m_choices.order != LineOrder::FirstOccurrence);
    a.naturalNumbers->setChecked(m_choices.naturalNumbers);
    a.caseSensitive->setChecked(m_choices.caseSensitive);
    a.allLines->setChecked(m_choices.occurrences == lineops::Occurrences::Any);
    a.repeated->setChecked(m_choices.occurrences == lineops::Occurrences::Repeated);
    a.unique->setChecked(m_choices.occurrences == lineops::Occurrences::Unique);
    a.clearLists->setEnabled(!m_choices.subtract.isEmpty() || !m_choices.common.isEmpty());
    // Shows bare file names without folders: /a/x.txt and /b/y.txt become "x.txt, y.txt". An empty
    // list gives an empty tool tip, for which QAction falls back to the item's own text.
    const auto listed = [](const QStringList& names) {
        QStringList shown;
        for (const QString& name : names)
            shown << QFileInfo(name).fileName();
        return shown.join(QStringLiteral(", "));
    };
    a.subtract->setToolTip(listed(m_choices.subtract));
    a.common->setToolTip(listed(m_choices.common));
    a.crLf->setChecked(m_choices.lineBreak == lineops::LineBreak::CrLf);
    a.lf->setChecked(m_choices.lineBreak == lineops::LineBreak::Lf);
    // Compares with the same default value that the Defaults item assigns, so the item is disabled
    // once it would change nothing.
    a.defaults->setEnabled(!(m_choices == Choices{}));

    const QString summary = m_choices.summary();
    // The text goes into dynamic properties of the label, not its visible text, and both
    // properties and the visibility are set before placeChoicesShown runs.
    m_choicesShown->setProperty("fullText", summary.isEmpty() ? QString() : tr("Options: %1").arg(summary));
    QStringList lists;
    if (!m_choices.subtract.isEmpty())
        lists << tr("Lines removed of: %1").arg(listed(m_choices.subtract));
    if (!m_choices.common.isEmpty())
        lists << tr("Only lines kept of: %1").arg(listed(m_choices.common));
    m_choicesShown->setProperty("listsText", lists.join(QLatin1Char('\n')));
    m_choicesShown->setVisible(!summary.isEmpty());
    placeChoicesShown();
}

void MainWindow::restoreChoices(const QSettings& stored)
{
    // Starts from the defaults, so a missing key or an unknown word leaves that choice at its
    // default.
    Choices c;
    const QString order = stored.value(kOrder).toString();
    if (order == QLatin1String("firstOccurrence"))
        c.order = lineops::LineOrder::FirstOccurrence;
    else if (order == QLatin1String("byCount"))
        c.order = lineops::LineOrder::ByCount;
    // Only the exact word "true" turns a switch on; a missing value, "1" or "TRUE" leaves it off.
    c.reverse = stored.value(kReverse).toString() == QLatin1String("true");
    c.caseSensitive = stored.value(kCaseSensitive).toString() == QLatin1String("true");
    c.naturalNumbers = stored.value(kNatural).toString() == QLatin1String("true");
    const QString lines = stored.value(kLines).toString();
    if (lines == QLatin1String("repeated"))
        c.occurrences = lineops::Occurrences::Repeated;
    else if (lines == QLatin1String("unique"))
        c.occurrences = lineops::Occurrences::Unique;
    c.subtract = stored.value(kSubtract).toStringList();
    c.common = stored.value(kCommon).toStringList();
    // Drops empty names, which could not be opened as lists: "a.txt" and "" leave just "a.txt".
    c.subtract.removeAll(QString());
    c.common.removeAll(QString());
    if (stored.value(kLineEnds).toString() == QLatin1String("lf"))
        c.lineBreak = lineops::LineBreak::Lf;
    m_choices = c;
    showChoices();
}

// Only sets the values; saveSettings, its caller, syncs them to storage.
void MainWindow::saveChoices(QSettings& stored) const
{
    const Choices& c = m_choices;
    using lineops::LineOrder;
    // Orders are stored as words, not enum numbers, so reordering the enum does not change what a
    // stored setting means. Each word must match the one restoreChoices tests for.
    stored.setValue(kOrder, c.order == LineOrder::FirstOccurrence ? QStringLiteral("firstOccurrence")
                            : c.order == LineOrder::ByCount       ? QStringLiteral("byCount")
                                                                  : QStringLiteral("alphabetical"));
    // Stores the choice itself, not the check mark, so a reverse hidden by first occurrence
    // survives to the next run.
    stored.setValue(kReverse, c.reverse);
    stored.setValue(kCaseSensitive, c.caseSensitive);
    stored.setValue(kNatural, c.naturalNumbers);
    stored.setValue(kLines, c.occurrences == lineops::Occurrences::Repeated ? QStringLiteral("repeated")
                            : c.occurrences == lineops::Occurrences::Unique ? QStringLiteral("unique")
                                                                            : QStringLiteral("all"));
    stored.setValue(kSubtract, c.subtract);
    stored.setValue(kCommon, c.common);
    stored.setValue(kLineEnds, c.lineBreak == lineops::LineBreak::Lf ? QStringLiteral("lf") : QStringLiteral("crlf"));
}

} // namespace ui
