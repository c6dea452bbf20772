/*
 * Keeps watch expressions as one flat vector of rows, where the children of an expanded row follow
 * it directly at a higher level and point back to it. The last row is an empty one for new input,
 * and code that walks or removes rows stops short of it. New text passes through FillRow,
 * ExpandRow builds children from their parent's expression, and RefreshRow evaluates the stored
 * expressions again after the target has run. Rows are held by unique_ptr, so parent pointers stay
 * valid while the vector grows or shifts. A listener, when set, hears of insertions and removals
 * both before and after they happen.
 */
#include "expr/WatchList.h"

#include <cstdio>

#include "debuginfo/DebugDatabase.h"

namespace {

// Marks the spaced pointer descriptors "View Data as..." creates.
constexpr const char* kViewDataAsTag = "view data as";

bool IsDescriptorValue(const ExprValue& v)
{
    return v.type.IsDescriptor();
}

bool IsStructure(TypeRef type)
{
    return KindOf(type) == TK_STRUCT;
}

// The value text as compared for the change mark: a signed char's string is
// not part of it.
std::string ComparedPart(const WatchRow& row)
{
    if (row.value.type.BasicCode() == BT_SCHAR && !row.value.isAddress) {
        size_t quote = row.valueText.find('"');
        if (quote != std::string::npos)
            return row.valueText.substr(0, quote);
    }
    return row.valueText;
}

// Rows of structures are stored with a final "." so a member name can follow; "s." has to become
// "s" again before it can be evaluated or looked up.
std::string StripTrailingSelection(const std::string& expression)
{
    if (!expression.empty() && expression.back() == '.')
        return expression.substr(0, expression.size() - 1);
    if (expression.size() >= 2 && expression.compare(expression.size() - 2, 2, "->") == 0)
        return expression.substr(0, expression.size() - 2);
    return expression;
}

bool Editable(const ExprValue& v, char prefix)
{
    // An address or a complemented value has no place to write to, which WriteValueText refuses as
    // well. Of the descriptor types, only pointers and bit fields hold a single number that can be
    // typed.
    if (v.isAddress || prefix == '~')
        return false;
    const CTypdesc* d = v.type.Descriptor();
    if (d != nullptr)
        return IsPointerKind(d->kind) || d->kind == TK_BITFIELD;
    return v.type.BasicCode() != BT_CODE_LABEL;
}

}  // namespace

WatchList::WatchList(DebugDatabase& database, bool deleteAllowed) : db_(database), deleteAllowed_(deleteAllowed)
{
    // Creates the trailing empty row that the rest of the class counts on; RowCount() - 1 is its
    // index from here on.
    AppendEmptyRow();
}

WatchList::~WatchList()
{
    if (listener_ != nullptr)
        listener_->ListDestroyed();
}

const WatchRow* WatchList::Row(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].get() : nullptr;
}

// Compares row addresses, not contents, since two rows may hold the same expression. Returns -1
// for a row that is not in the list.
int WatchList::IndexOf(const WatchRow* row) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[size_t(i)].get() == row)
            return i;
    return -1;
}

void WatchList::AppendEmptyRow()
{
    auto row = std::make_unique<WatchRow>();
    row->nameEditable = lastRowNameEditable_;
    row->format = defaultFormat;
    // The listener is told before the vector grows, so RowCount() is still the index the new row
    // will get.
    if (listener_ != nullptr)
        listener_->RowsInserting(RowCount(), RowCount());
    rows_.push_back(std::move(row));
    if (listener_ != nullptr)
        listener_->RowsInserted();
}

void WatchList::SetLastRowNameEditable(bool editable)
{
    // The setting is kept as well as applied, so empty rows appended later start out with it.
    lastRowNameEditable_ = editable;
    if (!rows_.empty()) {
        rows_.back()->nameEditable = editable;
        RowChanged(RowCount() - 1);
    }
}

std::string WatchList::EvaluationText(const WatchRow& row)
{
    // FillRow stores "&s" as "s." with the address flag set; stripping the dot and putting the "&"
    // back gives the text to evaluate.
    std::string text = StripTrailingSelection(row.expression);
    return row.address ? "&" + text : text;
}

bool WatchList::Evaluate(const StoppedProcessor& processor, const std::string& text, ExpressionContext& context) const
{
    // The context is replaced as a whole, so nothing from an earlier evaluation remains; on
    // failure it carries the reason that SetFailure copies.
    context = ExpressionContext(text, db_, processor.Get());
    return EvaluateExpression(context) == EXPR_OK;
}

void WatchList::SetFailure(WatchRow& row, const ExpressionContext& context)
{
    // Touches the text and the reason alone. The row's state and old value are left to the caller,
    // because a new row and a refreshed one treat them differently.
    row.valueText = FailedValueText(context);
    row.reason = context.reason;
}

bool WatchList::EvaluateInto(const StoppedProcessor& processor, WatchRow& row, int width) const
{
    ExpressionContext c;
    if (!Evaluate(processor, EvaluationText(row), c)) {
        SetFailure(row, c);
        return false;
    }
    // A reason from an earlier failure would otherwise stay beside a good value. The state is not
    // set here; ExpandRow chooses it from the result.
    row.reason.clear();
    row.value = c.value;
    row.prefix = c.op;
    FormatValue(row.valueText, c, width, row.format);
    return true;
}

void WatchList::FillRow(const StoppedProcessor& processor, int index, const std::string& expression,
                        const std::string& label, bool expand)
{
    // The reference stays good through the ExpandRow call at the end: inserting children moves the
    // vector's pointers, not the row itself.
    WatchRow& row = *MutableRow(index);
    row.label = label;
    row.level = 0;
    row.parent = nullptr;
    row.lastChild = false;
    row.changed = false;
    row.nameEditable = true;
    row.address = false;
    row.expression = expression;
    ExpressionContext c;
    if (!Evaluate(processor, expression, c)) {
        SetFailure(row, c);
        row.state = WS_ILLEGAL;
        row.valueEditable = false;
        // The old value is dropped with the failure, so no type from a previous expression is left
        // for the menus or for ExpandRow to act on.
        row.value = ExprValue();
        row.prefix = 0;
        RowChanged(index);
        return;
    }
    row.value = c.value;
    row.prefix = c.op;
    row.reason.clear();
    // The "&" moves from the text into a flag: "&x" is kept as "x", from which the expressions of
    // children can be built, and EvaluationText puts the operator back.
    if (c.op == '&') {
        row.expression = expression.substr(1);
        row.address = true;
    }
    if (IsStructure(c.value.type))
        row.expression += '.';
    row.valueEditable = Editable(c.value, c.op);
    FormatValue(row.valueText, c, 100, row.format);
    row.state = IsDescriptorValue(c.value) ? WS_COLLAPSED : WS_VALUE;
    RowChanged(index);
    if (expand && IsDescriptorValue(c.value))
        ExpandRow(processor, index);
}

int WatchList::AddWatchRow(const StoppedProcessor& processor, const std::string& expression, bool expand,
                           const ModuleInfo* module, const ProcedureInfo* procedure, int format)
{
    // The qualified text, such as "main:delay:i", is what gets evaluated, while the label stays
    // the plain name the caller passed.
    std::string text = expression;
    if (module != nullptr && procedure != nullptr)
        text = module->name + ":" + procedure->name + ":" + expression;
    else if (module != nullptr)
        text = module->name + ":" + expression;
    else if (procedure != nullptr)
        text = procedure->name + ":" + expression;
    // The empty last row itself becomes the watch, which is why its index is taken before another
    // one is appended.
    int index = RowCount() - 1;
    rows_.back()->format = format;
    // The new empty row first, so an expansion lands between the two.
    AppendEmptyRow();
    FillRow(processor, index, text, expression, expand);
    return index;
}

int WatchList::InsertRow(const StoppedProcessor& processor, const std::string& text, int position)
{
    // Out-of-range positions, -1 among them, mean just before the empty row, so that row stays
    // last.
    if (position < 0 || position > RowCount() - 1)
        position = RowCount() - 1;
    // Rows go in between top-level rows only, never among children.
    while (position < RowCount() - 1 && rows_[size_t(position)]->level > 0)
        ++position;
    std::vector<std::unique_ptr<WatchRow>> one;
    one.push_back(std::make_unique<WatchRow>());
    one.back()->format = defaultFormat;
    InsertRows(position, one);
    FillRow(processor, position, text, text, false);
    return position;
}

void WatchList::InsertRows(int position, std::vector<std::unique_ptr<WatchRow>>& rows)
{
    if (rows.empty())
        return;
    if (listener_ != nullptr)
        listener_->RowsInserting(position, position + int(rows.size()) - 1);
    // The rows are moved out, leaving null pointers in the caller's vector. A caller that needs to
    // change a row must do so before this call or reach it through the list.
    rows_.insert(rows_.begin() + position, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (listener_ != nullptr)
        listener_->RowsInserted();
}

void WatchList::RemoveRows(int first, int count)
{
    if (count <= 0)
        return;
    if (listener_ != nullptr)
        listener_->RowsRemoving(first, first + count - 1);
    // This destroys the rows, so a WatchRow pointer into the range is dead afterwards. The range
    // is not checked here; callers keep it clear of the empty last row.
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    if (listener_ != nullptr)
        listener_->RowsRemoved();
}

void WatchList::RowChanged(int row)
{
    if (row >= 0 && row < RowCount() && listener_ != nullptr)
        listener_->RowsChanged(row, row);
}

bool WatchList::ExpandRow(const StoppedProcessor& processor, int index)
{
    WatchRow* row = MutableRow(index);
    if (row == nullptr || IsLastRow(index))
        return false;
    const CTypdesc* d = row->value.type.Descriptor();
    if (d == nullptr)
        return false;
    // An open row already has its children below it; going on would insert them a second time.
    if (row->state == WS_EXPANDED || row->state == WS_EXPANDED_CHILD)
        return true;
    row->state = row->level == 0 ? WS_EXPANDED : WS_EXPANDED_CHILD;

    // Builds a child without putting it in the list, so the listener hears of one insertion for
    // the whole branch. The child takes over its parent's format and address flag, which makes the
    // members of "&s" show as addresses too.
    auto child = [&](const std::string& expression, const std::string& label, int width) {
        auto r = std::make_unique<WatchRow>();
        r->level = row->level + 1;
        r->parent = row;
        r->address = row->address;
        r->format = row->format;
        r->label = label;
        r->expression = expression;
        bool legal = EvaluateInto(processor, *r, width);
        if (legal) {
            if (IsStructure(r->value.type))
                r->expression += '.';
            r->valueEditable = Editable(r->value, 0) && !r->address;
            // A bit field has a descriptor but nothing inside it, so it gets no box to open.
            bool composite = IsDescriptorValue(r->value) && KindOf(r->value.type) != TK_BITFIELD;
            r->state = composite ? WS_COLLAPSED_CHILD : WS_CHILD_VALUE;
        } else {
            r->state = WS_ILLEGAL;
        }
        return r;
    };

    std::string base = StripTrailingSelection(row->expression);
    const CTypdesc* structure = nullptr;
    std::string prefix;
    if (IsPointerKind(d->kind)) {
        // Through the pointer to a structure it points at; anything else
        // (pointers to pointers among them) gets one dereferenced row.
        if (IsStructure(d->type)) {
            structure = StructureMembers(d->type);
            // The parentheses keep the base together: for a base of "*q", the text "*q->x" would
            // apply the arrow to q first, while "(*q)->x" goes through the pointer that q points
            // at.
            prefix = "(" + base + ")->";
        } else {
            std::vector<std::unique_ptr<WatchRow>> rows;
            rows.push_back(child("*(" + base + ")", "*" + row->label, 50));
            rows.back()->lastChild = true;
            InsertRows(index + 1, rows);
            RowChanged(index);
            return true;
        }
    } else if (d->kind == TK_ARRAY) {
        std::vector<std::unique_ptr<WatchRow>> rows;
        // An array without a known length counts as empty: the row opens with no children, and the
        // call still succeeds.
        int count = d->count > 0 ? d->count : 0;
        rows.reserve(size_t(count));
        char label[24];
        for (int i = 0; i < count; ++i) {
            // Element 10 of buf gets the label "[0x0A]" and the expression "buf[0x0A]". Indices
            // above 0xFF take more digits, for which the label has room.
            std::snprintf(label, sizeof label, "[0x%2.2X]", unsigned(i));
            rows.push_back(child(base + label, label, 200));
        }
        if (!rows.empty())
            rows.back()->lastChild = true;
        InsertRows(index + 1, rows);
        RowChanged(index);
        return true;
    } else if (d->kind == TK_STRUCT) {
        structure = StructureMembers(row->value.type);
        prefix = base + ".";
    }
    if (structure == nullptr) {
        // No members were found to show, so the expanded state set earlier is taken back before
        // reporting failure.
        row->state = row->level == 0 ? WS_COLLAPSED : WS_COLLAPSED_CHILD;
        RowChanged(index);
        return false;
    }
    // The members in the order the program declares them; the last closes
    // the branch.
    std::vector<std::unique_ptr<WatchRow>> rows;
    bool failed = false;
    for (const CTypdesc* member : structure->members) {
        if (member == nullptr)
            continue;
        auto r = child(prefix + member->name, member->name, 50);
        if (r->state == WS_ILLEGAL) {
            failed = true;
            break;
        }
        rows.push_back(std::move(r));
    }
    if (!rows.empty() && !failed)
        rows.back()->lastChild = true;
    InsertRows(index + 1, rows);
    if (failed)
        row->state = WS_ILLEGAL;
    RowChanged(index);
    return !failed;
}

void WatchList::CollapseRow(int index)
{
    WatchRow* row = MutableRow(index);
    if (row == nullptr)
        return;
    // A branch ends at the next row that is not deeper than its parent. With the parent at index 2
    // and levels 1, 2, 1, 0 after it, end stops at 6 and rows 3 to 5 go, nested children included.
    int end = index + 1;
    while (end < RowCount() - 1 && rows_[size_t(end)]->level > row->level)
        ++end;
    RemoveRows(index + 1, end - index - 1);
    // Rows in other states, such as plain values, keep theirs; they had no children to remove.
    if (row->state == WS_EXPANDED_CHILD)
        row->state = WS_COLLAPSED_CHILD;
    else if (row->state == WS_EXPANDED)
        row->state = WS_COLLAPSED;
    RowChanged(index);
}

void WatchList::ToggleRow(const StoppedProcessor& processor, int index)
{
    const WatchRow* row = Row(index);
    if (row == nullptr)
        return;
    if (row->state == WS_COLLAPSED || row->state == WS_COLLAPSED_CHILD)
        ExpandRow(processor, index);
    else if (row->state == WS_EXPANDED || row->state == WS_EXPANDED_CHILD)
        CollapseRow(index);
}

void WatchList::DeleteRow(int index)
{
    if (Row(index) == nullptr || IsLastRow(index))
        return;
    // The children go first, because they hold a pointer to the row that is about to be destroyed.
    CollapseRow(index);
    RemoveRows(index, 1);
}

void WatchList::ClearRows()
{
    // Leaves the empty row in place. In a list that holds nothing else the count is 0, and
    // RemoveRows returns without telling the listener.
    RemoveRows(0, RowCount() - 1);
}

bool WatchList::RefreshRow(const StoppedProcessor& processor, int index, bool highlight)
{
    // Refreshes one row and reports whether its text changed, even when no highlight was asked
    // for. The listener is not told here, so callers announce the change themselves; RefreshAll
    // does it once for the whole list.
    WatchRow* row = MutableRow(index);
    if (row == nullptr || IsLastRow(index))
        return false;
    if (row->expression.empty()) {
        DeleteRow(index);
        return false;
    }
    // Taken before the evaluation overwrites the text, since the change mark is a comparison of
    // the shown texts.
    std::string previous = ComparedPart(*row);
    ExpressionContext c;
    if (!Evaluate(processor, EvaluationText(*row), c)) {
        SetFailure(*row, c);
        // A row that cannot be evaluated has no children to show.
        if (row->state == WS_EXPANDED || row->state == WS_EXPANDED_CHILD)
            CollapseRow(index);
        // Set after the collapse, because CollapseRow leaves an open row in the collapsed state.
        row->state = WS_ILLEGAL;
    } else {
        row->value = c.value;
        row->prefix = c.op;
        row->reason.clear();
        FormatValue(row->valueText, c, 200, row->format);
        if (row->state == WS_ILLEGAL) {
            // Recovered: a box again for descriptors, a plain value otherwise.
            if (IsDescriptorValue(c.value) && KindOf(c.value.type) != TK_BITFIELD)
                row->state = row->level == 0 ? WS_COLLAPSED : WS_COLLAPSED_CHILD;
            else
                row->state = row->level == 0 ? WS_VALUE : WS_CHILD_VALUE;
        }
    }
    bool changed = ComparedPart(*row) != previous;
    row->changed = changed && highlight;
    return changed;
}

void WatchList::RefreshAll(const StoppedProcessor& processor, bool highlight)
{
    int i = 0;
    // The row count is read again on each pass, as refreshing a row may close its branch or delete
    // it. Children of an open row are ordinary entries here and are refreshed in their turn.
    while (i < RowCount() - 1) {
        const WatchRow* before = rows_[size_t(i)].get();
        RefreshRow(processor, i, highlight);
        // A deleted row leaves its successor at the same index.
        if (i < RowCount() && rows_[size_t(i)].get() == before)
            ++i;
    }
    if (RowCount() > 0 && listener_ != nullptr)
        listener_->RowsChanged(0, RowCount() - 1);
}

bool WatchList::CanEdit(int index, int column) const
{
    const WatchRow* row = Row(index);
    if (row == nullptr)
        return false;
    return column == ColumnExpression ? row->nameEditable : column == ColumnValue && row->valueEditable;
}

std::string WatchList::EditText(int index, int column) const
{
    const WatchRow* row = Row(index);
    if (row == nullptr)
        return std::string();
    if (column == ColumnExpression)
        return row->label;
    std::string text = row->valueText;
    const ExprValue& v = row->value;
    // Drops the arrow and the three-character space prefix, leaving the number that WriteValueText
    // can parse: "->XD:0x0012" becomes "0x0012".
    if (v.type.IsDescriptor() && !v.isAddress && KindOf(v.type) != TK_BITFIELD)
        return text.size() > 5 ? text.substr(5) : std::string();
    // The character shown beside a signed char is no part of the number: "0x41 'A'" is offered for
    // editing as "0x41".
    if (v.type.BasicCode() == BT_SCHAR) {
        size_t space = text.find(' ');
        if (space != std::string::npos)
            return text.substr(0, space);
    }
    return text;
}

bool WatchList::CommitExpression(const StoppedProcessor& processor, int index, const std::string& text)
{
    WatchRow* row = MutableRow(index);
    if (row == nullptr || !row->nameEditable)
        return false;
    bool last = IsLastRow(index);
    // Clearing the name of a watch deletes it; the empty last row has nothing to delete and must
    // stay.
    if (text.empty()) {
        if (last)
            return false;
        DeleteRow(index);
        return true;
    }
    // The children were built from the old expression, so they go before the new one is filled in.
    if (row->state == WS_EXPANDED || row->state == WS_EXPANDED_CHILD)
        CollapseRow(index);
    // The edited row is about to stop being the empty one, so a new empty row has to follow it
    // first.
    if (last)
        AppendEmptyRow();
    FillRow(processor, index, text, text, false);
    return true;
}

bool WatchList::CommitValue(const StoppedProcessor& processor, int index, const std::string& text)
{
    WatchRow* row = MutableRow(index);
    if (row == nullptr || !row->valueEditable)
        return false;
    ExpressionContext c;
    // The expression is evaluated again so that the write goes where it points now: a pointer
    // inside it may have moved since the row was last shown.
    if (!Evaluate(processor, EvaluationText(*row), c)) {
        row->reason = c.reason;
        return false;
    }
    if (!WriteValueText(c, text, &row->reason))
        return false;
    row->reason.clear();
    // The row's own text is not formatted again here; the listener learns that target memory has
    // changed.
    if (listener_ != nullptr)
        listener_->ValueWritten();
    return true;
}

WatchList::ValueMenu WatchList::ValueMenuFor(int index) const
{
    ValueMenu menu;
    const WatchRow* row = Row(index);
    if (row == nullptr || IsLastRow(index) || row->state == WS_ILLEGAL)
        return menu;
    const ExprValue& v = row->value;
    const bool bitField = KindOf(v.type) == TK_BITFIELD;
    // A choice of format makes sense for plain numbers. Bit fields count among them despite their
    // descriptor; pointers, arrays, structures and addresses do not.
    menu.formatsEnabled = (!v.type.IsDescriptor() || bitField) && !v.isAddress;
    // A number without a type is judged by its size, as FormatValue does, so the menu agrees with
    // what is shown.
    int code = v.type.IsNone() ? TypeByMagnitude(v.value).BasicCode() : v.type.BasicCode();
    // Every integer has its binary digits.
    menu.binaryEnabled = menu.formatsEnabled &&
                         (bitField || (code >= BT_SCHAR && code <= BT_ULONG) || code == BT_SLLONG || code == BT_ULLONG);
    return menu;
}

void WatchList::SetRowFormat(const StoppedProcessor& processor, int index, int format)
{
    WatchRow* row = MutableRow(index);
    // Accepts exactly one of the three number formats; a value combined with WF_PLAIN is refused.
    if (row == nullptr || (format != WF_DECIMAL && format != WF_HEX && format != WF_BINARY))
        return;
    row->format = format;
    // Another format changes the text but not the value, so the refresh runs without the change
    // mark.
    RefreshRow(processor, index, false);
    RowChanged(index);
}

SymbolInfo* WatchList::SymbolOfRow(int index) const
{
    const WatchRow* row = Row(index);
    if (row == nullptr || row->expression.empty())
        return nullptr;
    // Looks up the stored expression rather than the label, so module and procedure qualifiers
    // help to pick the right symbol among equal names.
    return db_.LookupQualifiedSymbol(StripTrailingSelection(row->expression));
}

WatchList::ExpressionMenu WatchList::ExpressionMenuFor(int index) const
{
    ExpressionMenu menu;
    const WatchRow* row = Row(index);
    if (row == nullptr || IsLastRow(index))
        return menu;
    // The kind of debug information decides which menu appears. Without extended records a row
    // that names a symbol offers a choice of type; with them, top-level rows offer the watch
    // commands instead.
    if (!db_.extendedDebugSeen) {
        if (SymbolOfRow(index) != nullptr)
            menu.kind = ExpressionMenu::ViewDataAs;
        return menu;
    }
    if (row->level != 0)
        return menu;
    menu.kind = ExpressionMenu::WatchMenu;
    menu.deleteEnabled = deleteAllowed_;
    menu.changeText = "Change to ";
    // Only the two external spaces can be exchanged, so for other rows the entry stays disabled
    // and names no target.
    if (row->state != WS_ILLEGAL && !row->address) {
        int space = row->value.OwnSpace();
        if (space == MS_PDATA) {
            menu.changeText += "XDATA";
            menu.changeEnabled = true;
        } else if (space == MS_XDATA) {
            menu.changeText += "PDATA";
            menu.changeEnabled = true;
        }
    }
    return menu;
}

bool WatchList::DeleteWatch(const StoppedProcessor& processor, int index)
{
    if (!deleteAllowed_ || Row(index) == nullptr || IsLastRow(index))
        return false;
    DeleteRow(index);
    // Refreshing without highlight also clears the change marks left from the last stop.
    RefreshAll(processor, false);
    return true;
}

bool WatchList::ChangeSpace(int index)
{
    // Asks the menu code again, so a call for a row whose menu entry is disabled changes nothing.
    ExpressionMenu menu = ExpressionMenuFor(index);
    if (menu.kind != ExpressionMenu::WatchMenu || !menu.changeEnabled)
        return false;
    SymbolInfo* symbol = SymbolOfRow(index);
    if (symbol == nullptr)
        return false;
    // The change is made to the symbol in the database, so it affects other expressions that use
    // the symbol and lasts beyond this row. The row is not evaluated again here; the listener is
    // told instead.
    if (symbol->space == MS_XDATA)
        symbol->space = MS_PDATA;
    else if (symbol->space == MS_PDATA)
        symbol->space = MS_XDATA;
    else
        return false;
    if (listener_ != nullptr)
        listener_->ValueWritten();
    return true;
}

int WatchList::ViewDataAsCurrent(int index) const
{
    const SymbolInfo* symbol = SymbolOfRow(index);
    if (symbol == nullptr)
        return 0;
    int code = symbol->type.BasicCode();
    if (code >= BT_SCHAR && code <= BT_FLOAT)
        return code;
    const CTypdesc* d = symbol->type.Descriptor();
    // The tag tells a pointer type made by ApplyViewDataAs from a spaced pointer the program
    // declared itself, which yields 0. The result has the same form as the choice passed there:
    // type code in the low byte, space in the next.
    if (d != nullptr && d->kind == TK_SPACED_POINTER && d->name == kViewDataAsTag)
        return d->type.BasicCode() | (d->offset & 0xFF) << 8;
    return 0;
}

bool WatchList::ApplyViewDataAs(const StoppedProcessor& processor, int index, int choice)
{
    SymbolInfo* symbol = SymbolOfRow(index);
    // A choice of 0x0203 means type 3 through a pointer into space 2; a space of 0 asks for the
    // type itself, without a pointer.
    int type = choice & 0xFF, space = (choice >> 8) & 0xFF;
    if (symbol == nullptr || type < BT_SCHAR || type > BT_FLOAT || space > 5)
        return false;
    // Needs no null test: a symbol was found, so the index names an existing row.
    WatchRow* row = MutableRow(index);
    if (row->state == WS_EXPANDED || row->state == WS_EXPANDED_CHILD)
        CollapseRow(index);
    // A descriptor made earlier stays with the database until it is cleared:
    // other lists may still hold values of that type until their refresh.
    if (space == 0) {
        symbol->type = TypeRef::Basic(type);
        if (row->state == WS_COLLAPSED)
            row->state = WS_VALUE;
    } else {
        CTypdesc* pointer = db_.CreateTypdesc(TK_SPACED_POINTER);
        pointer->name = kViewDataAsTag;
        pointer->offset = uint16_t(space);
        // Pointers into external data and code memory, 2 and 5, take two bytes; the other spaces
        // are reached with one.
        pointer->size = space == 2 || space == 5 ? 2 : 1;
        pointer->type = TypeRef::Basic(type);
        symbol->type = TypeRef::Of(pointer);
        row->state = row->level == 0 ? WS_COLLAPSED : WS_COLLAPSED_CHILD;
    }
    // The row's value still has the old type at this point, so this must come before the refresh.
    // Once the symbol is no structure, the dot kept for member names has no use.
    if (IsStructure(row->value.type) && !row->expression.empty() && row->expression.back() == '.')
        row->expression.pop_back();
    RefreshRow(processor, index, false);
    // RefreshRow leaves this flag alone, and the new type may differ from the old one in whether
    // it can be edited.
    row->valueEditable = Editable(row->value, row->prefix) && !row->address && row->state != WS_ILLEGAL;
    RowChanged(index);
    return true;
}

std::vector<int> WatchList::RowImages(int index) const
{
    std::vector<int> images;
    const WatchRow* row = Row(index);
    if (row == nullptr)
        return images;
    if (row->level > 0) {
        // Ancestors below the top level draw a line while their branch goes on.
        std::vector<int> lines;
        // The walk goes from the inside out while the images are drawn from the left, so each one
        // is put in front. A row at level 2 gets one line for its parent, then its own tee or
        // corner, then its state.
        for (const WatchRow* a = row->parent; a != nullptr && a->level > 0; a = a->parent)
            lines.insert(lines.begin(), a->lastChild ? WI_BLANK : WI_VERTICAL);
        images = lines;
        images.push_back(row->lastChild ? WI_CORNER : WI_TEE);
    }
    // The row's state doubles as the number of its image, so the two sets of values have to stay
    // in step.
    images.push_back(row->state);
    return images;
}
