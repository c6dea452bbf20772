#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "tests/debuginfo/OmfWriter.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

// One type-definition record covering every kind, in the order a compiler
// would write the types of:
//   struct inner { char c; unsigned char d; };
//   struct node { int v; struct node *next; struct inner in; };
//   int a[3][4]; unsigned x : 4; __xdata struct inner *xp; char *gp;
//   unsigned f(int a, __xdata struct inner *p); (*pa)[3][4]
void WriteAllKinds(OmfWriter& w)
{
    w.Begin(0x20);
    w.Byte(0x20).Word(2).Word(0).Index(2).Name("c").Word(1).Index(3).Name("d");  // 0x20 inner members
    w.Byte(0x25).Word(2).Index(0x20).Index(0x22);                                // 0x21 struct inner
    w.Byte(0x24).Index(0).Name("inner");                                         // 0x22 tag
    w.Byte(0x20).Word(3).Word(0).Index(4).Name("v");                             // 0x23 node members
    w.Word(2).Bytes({0x1F, 0x00, 0x25}).Name("next");                            //      escaped index
    w.Word(5).Index(0x21).Name("in");
    w.Byte(0x25).Word(7).Index(0x23).Index(0x27);                                   // 0x24 struct node
    w.Byte(0x21).Index(0x26);                                                       // 0x25 pointer
    w.Byte(0x25).Word(0).Index(0x28).Index(0x27);                                   // 0x26 struct node, ahead
    w.Byte(0x24).Index(0).Name("node");                                             // 0x27 tag
    w.Byte(0x20).Word(0);                                                           // 0x28 empty list
    w.Byte(0x22).Byte(2).Word(3).Word(4).Index(4);                                  // 0x29 int [3][4]
    w.Byte(0x26).Byte(5).Byte(3).Byte(4);                                           // 0x2A bit field
    w.Byte(0x27).Index(0x21).Byte(2).Byte(2);                                       // 0x2B xdata pointer
    w.Byte(0x28).Bytes({1, 24, 0, 0}).Bytes({9, 9, 9}).Index(3);                    // 0x2C generic pointer
    w.Byte(0x20).Word(2).Word(0).Index(4).Name("a").Word(0).Index(0x2B).Name("p");  // 0x2D parameters
    w.Byte(0x23).Index(5).Index(0x2D);                                              // 0x2E function
    w.Byte(0x30);                                                                   // 0x2F unknown kind
    w.Byte(0x21).Index(0x29);                                                       // 0x30 pointer to array
    w.End();
}

class TypeRecords : public ::testing::Test {
protected:
    void SetUp() override { db.SetProcessor(&processor); }
    int Read(const OmfWriter& w) { return db.ReadAbsoluteImage(w.bytes.data(), w.bytes.size(), "/x/t.omf"); }
    const SymbolInfo* Symbol(const char* name)
    {
        const auto* list = db.SymbolsNamed(name);
        return list != nullptr && !list->empty() ? list->back() : nullptr;
    }
    CTypdesc* TypeOf(const char* name)
    {
        const SymbolInfo* s = Symbol(name);
        return s != nullptr ? s->type.Descriptor() : nullptr;
    }
    FakeProcessor processor;
    DebugDatabase db;
};

TEST_F(TypeRecords, EveryKindResolvedAndForwardStructureCompleted)
{
    OmfWriter w;
    w.ModuleBegin("types");
    WriteAllKinds(w);
    w.Symbols(1, {{0x42, 0x30, 0x24, "head"},
                  {0x42, 0x40, 0x29, "a"},
                  {0x42, 0x58, 0x2A, "x"},
                  {0x42, 0x59, 0x2B, "xp"},
                  {0x42, 0x5B, 0x2C, "gp"},
                  {0x00, 0x100, 0x2E, "f"},
                  {0x42, 0x5E, 0x30, "pa"},
                  {0x42, 0x60, 0x31, "beyond"}});
    w.Symbols(1, {{0x42, 0x70, 0x24, "later"}});
    w.ModuleEnd("types");
    ASSERT_EQ(Read(w), 1);

    CTypdesc* node = TypeOf("head");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, TK_STRUCT);
    EXPECT_EQ(node->ByteSize(), 7);
    ASSERT_NE(node->link.Descriptor(), nullptr);
    EXPECT_EQ(node->link.Descriptor()->name, "node");
    CTypdesc* members = node->type.Descriptor();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->members.size(), 3u);
    EXPECT_EQ(members->count, 3);
    const CTypdesc* v = members->members[0];
    EXPECT_EQ(v->name, "v");
    EXPECT_EQ(v->kind, 4);
    EXPECT_EQ(v->type.BasicCode(), 4);
    EXPECT_EQ(v->parent, members);

    // Self reference: next points to the structure declared ahead, which
    // now shares the complete member list.
    const CTypdesc* next = members->members[1];
    EXPECT_EQ(next->offset, 2);
    EXPECT_EQ(next->kind, TK_POINTER);
    const CTypdesc* pointer = next->type.Descriptor();
    ASSERT_NE(pointer, nullptr);
    const CTypdesc* ahead = pointer->type.Descriptor();
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead->kind, TK_STRUCT);
    EXPECT_EQ(ahead->type.Descriptor(), members);

    // Nested structure.
    const CTypdesc* in = members->members[2];
    EXPECT_EQ(in->kind, TK_STRUCT);
    EXPECT_EQ(in->offset, 5);
    const CTypdesc* inner = in->type.Descriptor();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->size, 2);
    ASSERT_EQ(inner->type.Descriptor()->members.size(), 2u);
    EXPECT_EQ(inner->type.Descriptor()->members[1]->name, "d");
    EXPECT_EQ(inner->type.Descriptor()->members[1]->offset, 1);

    // Two dimensions, chained; only the first is in the pending list.
    const CTypdesc* a = TypeOf("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, TK_ARRAY);
    EXPECT_EQ(a->size, 2);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->offset, 0);
    const CTypdesc* second = a->type.Descriptor();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kind, TK_ARRAY);
    EXPECT_EQ(second->count, 4);
    EXPECT_EQ(second->offset, 1);
    EXPECT_EQ(second->type.BasicCode(), 4);
    EXPECT_EQ(a->ByteSize(), 24);

    const CTypdesc* x = TypeOf("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->kind, TK_BITFIELD);
    EXPECT_EQ(x->count, 5);
    EXPECT_EQ(x->offset, 3);
    EXPECT_EQ(x->size, 4);

    const CTypdesc* xp = TypeOf("xp");
    ASSERT_NE(xp, nullptr);
    EXPECT_EQ(xp->kind, TK_SPACED_POINTER);
    EXPECT_EQ(xp->size, 2);
    EXPECT_EQ(xp->offset, 2);
    EXPECT_EQ(xp->type.Descriptor(), inner);
    EXPECT_EQ(xp->ByteSize(), 2);

    const CTypdesc* gp = TypeOf("gp");
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->kind, TK_GENERIC_POINTER);
    EXPECT_EQ(gp->count, 1);
    EXPECT_EQ(gp->size, 24);
    EXPECT_EQ(gp->type.BasicCode(), 3);
    EXPECT_EQ(gp->ByteSize(), 3);

    const CTypdesc* f = TypeOf("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, TK_FUNCTION);
    EXPECT_EQ(f->type.BasicCode(), 5);
    const CTypdesc* params = f->link.Descriptor();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->members.size(), 2u);
    EXPECT_EQ(params->members[1]->kind, TK_SPACED_POINTER);
    EXPECT_EQ(params->members[1]->type.Descriptor(), xp);

    // The unknown kind leaves a bare entry and the next one reads right.
    ASSERT_EQ(db.PendingTypes().size(), 0u);
    const CTypdesc* pa = TypeOf("pa");
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->kind, TK_POINTER);
    EXPECT_EQ(pa->type.Descriptor(), a);

    // Past the list's end, and in a second debug record: no type.
    ASSERT_NE(Symbol("beyond"), nullptr);
    EXPECT_TRUE(Symbol("beyond")->type.IsNone());
    ASSERT_NE(Symbol("later"), nullptr);
    EXPECT_TRUE(Symbol("later")->type.IsNone());
}

TEST_F(TypeRecords, BadIndexesBecomeNone)
{
    // A pointer to itself; a member list whose first index lies outside (the
    // rest of the list is left unresolved); an array whose element is not an
    // earlier entry.
    const uint8_t content[] = {
        0x21, 0x20,                                     // 0x20 pointer to itself
        0x20, 0x02, 0x00, 0x00, 0x00, 0x40, 0x01, 'a',  // 0x21 list: a -> 0x40
        0x00, 0x00, 0x20, 0x01, 'b',                    //          b -> 0x20
        0x22, 0x01, 0x02, 0x00, 0x24,                   // 0x22 array of a later entry
        0x1F, 0x01, 0x00,                               // stray escape: a byte below 0x20 is skipped
    };
    EXPECT_TRUE(db.ReadTypeRecord(content, sizeof content));
    const auto& pending = db.PendingTypes();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_TRUE(pending[0]->type.IsNone());
    ASSERT_EQ(pending[1]->members.size(), 2u);
    EXPECT_TRUE(pending[1]->members[0]->type.IsNone());
    EXPECT_TRUE(pending[1]->members[1]->type.IsNone());
    EXPECT_TRUE(pending[2]->type.IsNone());
    for (const auto& d : db.TypeDescriptors())
        EXPECT_TRUE(d->type.IsNone() || d->type.IsBasic() || d->type.Descriptor() != nullptr);
}

TEST_F(TypeRecords, LinkOutsideTheListEndsResolving)
{
    const uint8_t content[] = {
        0x21, 0x21,        // 0x20 pointer to the function
        0x23, 0x05, 0x30,  // 0x21 function: returns 5, parameters 0x30 (none such)
    };
    EXPECT_TRUE(db.ReadTypeRecord(content, sizeof content));
    const auto& pending = db.PendingTypes();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1]->type.BasicCode(), 5);
    EXPECT_TRUE(pending[1]->link.IsNone());
    EXPECT_TRUE(pending[0]->type.IsNone());
}

TEST_F(TypeRecords, ParentCycleDoesNotHangTheForwardStructureWalk)
{
    // A function and a pointer that refer to each other, and a structure
    // declared ahead whose only referrer is in that cycle.
    const uint8_t content[] = {
        0x25, 0x00, 0x00, 0x21, 0x00,  // 0x20 struct, empty member list
        0x20, 0x00, 0x00,              // 0x21 empty list
        0x23, 0x23, 0x20,              // 0x22 function: returns 0x23, parameters 0x20
        0x21, 0x22,                    // 0x23 pointer to the function
    };
    EXPECT_TRUE(db.ReadTypeRecord(content, sizeof content));
    const auto& pending = db.PendingTypes();
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending[0]->type.Descriptor(), pending[1]);
}

TEST_F(TypeRecords, TruncatedEntryKeepsWhatWasBuilt)
{
    const uint8_t content[] = {0x21, 0x03, 0x25, 0x04};
    EXPECT_FALSE(db.ReadTypeRecord(content, sizeof content));
    ASSERT_EQ(db.PendingTypes().size(), 2u);
    EXPECT_EQ(db.PendingTypes()[0]->type.BasicCode(), 3);
}

TEST_F(TypeRecords, DescriptorsLiveUntilClear)
{
    CTypdesc* made = db.CreateTypdesc(TK_POINTER);
    OmfWriter w;
    WriteAllKinds(w);
    ASSERT_EQ(Read(w), 1);
    EXPECT_EQ(db.TypeDescriptors().front().get(), made);
    EXPECT_GT(db.TypeDescriptors().size(), 17u);
    db.ClearDatabase();
    EXPECT_TRUE(db.TypeDescriptors().empty());
}

}  // namespace
