// Formulas from outside: an expression text as a document or a client hands it in (both
// written forms, parsed, evaluated, renamed), and a formula tool's stored form as the
// analysis that holds it loads it (then evaluated, its data record made and stored again).
// The first input byte picks which; an expression is the rest read as UTF-16 units.
#include <array>

#include "FuzzSupport.h"
#include "anashapes/AnaFormula.h"
#include "formula/FormulaEngine.h"

namespace qelfuzz {

namespace {

constexpr RECT kBounds{0, 0, 32, 24};

// The item that owns the tool: enough for the tool to have its label.
class Owner : public IAnaToolOwner {
public:
    DWORD GetItemId() const override { return id_; }
    void SetItemId(DWORD id) override { id_ = id; }
    void RegisterTool(CAnaTool*) override {}
    void OnToolChanged(CAnaTool*, DWORD) override {}
    CIRImage* GetImage() const override { return nullptr; }

private:
    DWORD id_ = 0;
};

std::u16string Units(std::span<const std::uint8_t> bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return text;
}

Bytes Input(std::uint8_t kind, std::span<const std::uint8_t> rest)
{
    Bytes input{kind};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

Bytes TextInput(std::u16string_view text)
{
    Bytes bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return Input(0, bytes);
}

void Expression(const std::u16string& text)
{
    for (const bool localised : {false, true}) {
        qel::formula::CFormulaEngine engine(qel::formula::FormulaSeparators{u',', u';'});
        if (engine.SetExpression(text, localised) != 0) continue;
        // Every operand gets a value; the text ones a text.
        int n = 0;
        for (qel::formula::FormulaToken* ref : engine.References()) {
            ref->value = {1.5 * ++n, 2 + n % 4, 0};
            ref->textOperand = n % 5 == 0;
            ref->text = u"text";
        }
        qel::formula::FormulaBlock block;
        (void)engine.Evaluate(block);
        (void)qel::formula::FormulaBlock::Decode(block.Encode(), block);
        for (qel::formula::FormulaToken* ref : engine.References())
            engine.RenameLabel(ref->refName, ref->refName + u"x");
        (void)engine.Evaluate(block);
    }
}

void Tool(std::span<const std::uint8_t> archive)
{
    Owner owner;
    CAnaFormula tool(&owner, kBounds, true);
    if (!LoadObject(static_cast<CAnaTool&>(tool), archive)) return;
    DWORD changes = ~DWORD{0};
    (void)tool.UpdateFromImage(nullptr, changes);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    (void)tool.GetAnaData(record, nullptr);
    (void)tool.GetTooltipText(nullptr);
    (void)StoredObject(static_cast<CAnaTool&>(tool));
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("arithmetic.text", TextInput(u"2*3^2+(1,5-[ana.Sp1.max])/4"));
    seeds.Add("functions.text", TextInput(u"if([ana.Sp1.max]!=[ir.image.min];max(1;2;abs(-3));\"hot\"=0xFF)"));
    seeds.Add("text.text", TextInput(u"\"north wall\"=0x00FF00"));
    Owner owner;
    CAnaFormula tool(&owner, kBounds, true);
    (void)tool.SetExpression(u"max([ana.Sp1.max],[txt.Note.val])*2", false);
    tool.SetPrecision(2);
    seeds.Add("formula.tool", Input(1, StoredObject(static_cast<CAnaTool&>(tool))));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    if (data[0] & 1)
        Tool(data.subspan(1));
    else
        Expression(Units(data.subspan(1)));
}

}  // namespace qelfuzz
