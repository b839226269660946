// Coverage masks and their block store: the rectangle test against a pixel
// by pixel reading, growing that keeps every set pixel (in place and into
// new blocks), merging, the full view as the fallback of a full store, and
// the store's bottom, stack and first-fit allocation.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Runtime/Occlusion/CoverageMask.h"

namespace
{
bool Pixel(const CoverageMask& mask, int32_t x, int32_t y)
{
    const int32_t bx = x / 8, by = y / 4;
    if (bx < mask.bx0 || bx >= mask.bx1 || by < mask.by0 || by >= mask.by1)
        return false;
    const int32_t xl = x % 8, yl = y % 4;
    return (mask.Word(bx, by) >> ((xl / 4) * 16 + yl * 4 + xl % 4) & 1) != 0;
}

void SetPixel(CoverageMask& mask, int32_t x, int32_t y)
{
    const int32_t xl = x % 8, yl = y % 4;
    mask.Word(x / 8, y / 4) |= 1u << ((xl / 4) * 16 + yl * 4 + xl % 4);
}

struct Store
{
    Store() : store(new CoverageBlockStore), fullView(128, 0xFFFFFFFFu) { store->Reset(fullView.data()); }
    std::unique_ptr<CoverageBlockStore> store;
    std::vector<uint32_t> fullView;
};
} // namespace

TEST(CoverageMask, TheRectangleTestReadsItsPixelsOnly)
{
    Store s;
    std::mt19937 random(11);
    for (int32_t round = 0; round < 300; ++round)
    {
        CoverageMask mask{};
        const int32_t rect[4] = {1, 2, 7, 15};
        ASSERT_TRUE(mask.Grow(*s.store, rect, false));
        // A few pixels set, then rectangles around and across them.
        for (int32_t k = 0; k < 3; ++k)
            SetPixel(mask, 8 + int32_t(random() % 48), 8 + int32_t(random() % 52));
        for (int32_t t = 0; t < 20; ++t)
        {
            const int32_t x0 = int32_t(random() % 70) - 3, y0 = int32_t(random() % 70) - 3;
            const int32_t pixels[4] = {x0, y0, x0 + 1 + int32_t(random() % 17), y0 + 1 + int32_t(random() % 9)};
            bool expected = false;
            for (int32_t y = std::max(pixels[1], 0); y < std::min(pixels[3], 64); ++y)
                for (int32_t x = std::max(pixels[0], 0); x < std::min(pixels[2], 64); ++x)
                    expected |= Pixel(mask, x, y);
            ASSERT_EQ(mask.TestRect(pixels), expected)
                << pixels[0] << ", " << pixels[1] << ", " << pixels[2] << ", " << pixels[3];
        }
        s.store->Free(mask.words, CoverageMask::BlocksFor(mask.Width(), mask.Height()));
    }
    // A right edge on a block border takes the whole last column; a
    // rectangle inside one word applies all four edge masks.
    CoverageMask mask{};
    const int32_t rect[4] = {0, 0, 2, 2};
    ASSERT_TRUE(mask.Grow(*s.store, rect, false));
    SetPixel(mask, 15, 3);
    const int32_t toBorder[4] = {9, 1, 16, 4};
    EXPECT_TRUE(mask.TestRect(toBorder));
    const int32_t inside[4] = {9, 1, 15, 3};
    EXPECT_FALSE(mask.TestRect(inside));
    SetPixel(mask, 10, 2);
    EXPECT_TRUE(mask.TestRect(inside));
}

TEST(CoverageMask, GrowingKeepsEverySetPixel)
{
    const struct
    {
        int32_t from[4], to[4];
    } cases[] = {
        {{2, 3, 4, 5}, {2, 3, 4, 6}},  // a row more, in place
        {{2, 3, 4, 5}, {1, 3, 4, 5}},  // a column to the left
        {{0, 0, 1, 1}, {0, 0, 8, 16}}, // to the whole grid, new blocks
        {{3, 4, 6, 9}, {2, 2, 7, 12}}, // every side
        {{5, 5, 6, 6}, {5, 2, 6, 6}},  // rows above
    };
    std::mt19937 random(5);
    for (const auto& c : cases)
    {
        Store s;
        CoverageMask mask{};
        ASSERT_TRUE(mask.Grow(*s.store, c.from, false));
        std::vector<std::pair<int32_t, int32_t>> set;
        for (int32_t k = 0; k < 12; ++k)
        {
            const int32_t x = c.from[0] * 8 + int32_t(random() % uint32_t(mask.Width() * 8));
            const int32_t y = c.from[1] * 4 + int32_t(random() % uint32_t(mask.Height() * 4));
            SetPixel(mask, x, y);
            set.emplace_back(x, y);
        }
        int32_t count = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                count += Pixel(mask, x, y) ? 1 : 0;
        EXPECT_TRUE(mask.Grow(*s.store, c.to, false));
        EXPECT_EQ(mask.bx0, c.to[0]);
        EXPECT_EQ(mask.by1, c.to[3]);
        int32_t after = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                after += Pixel(mask, x, y) ? 1 : 0;
        EXPECT_EQ(after, count) << "no pixel added";
        for (const auto& [x, y] : set)
            EXPECT_TRUE(Pixel(mask, x, y)) << x << ", " << y;
    }
}

TEST(CoverageMask, GrowingMergingAndTheFullView)
{
    Store s;
    CoverageMask mask{};
    const int32_t rect[4] = {1, 1, 3, 3};
    ASSERT_TRUE(mask.Grow(*s.store, rect, false));
    SetPixel(mask, 9, 5);
    const uint32_t* words = mask.words;
    EXPECT_TRUE(mask.Grow(*s.store, rect, false)) << "the same rectangle";
    EXPECT_EQ(mask.words, words);

    CoverageMask copy = mask;
    EXPECT_FALSE(mask.Merge(copy)) << "nothing new";
    CoverageMask other{};
    ASSERT_TRUE(other.Grow(*s.store, rect, false));
    SetPixel(other, 17, 9);
    EXPECT_TRUE(mask.Merge(other));
    EXPECT_TRUE(Pixel(mask, 17, 9));

    CoverageMask full{};
    full.bx0 = 0, full.by0 = 0, full.bx1 = 1, full.by1 = 1;
    full.words = s.store->fullView;
    const int32_t wider[4] = {0, 0, 4, 8};
    EXPECT_FALSE(full.Grow(*s.store, wider, false)) << "the full view only widens";
    EXPECT_EQ(full.bx1, 4);
    EXPECT_EQ(full.words, s.store->fullView);
    EXPECT_EQ(s.fullView[0], 0xFFFFFFFFu);

    // A full store: the mask falls back to the full view.
    while (s.store->Allocate(1, false) != nullptr)
    {
    }
    CoverageMask late{};
    EXPECT_FALSE(late.Grow(*s.store, rect, true));
    EXPECT_EQ(late.words, s.store->fullView);
    const int32_t pixels[4] = {8, 4, 9, 5};
    EXPECT_TRUE(late.TestRect(pixels)) << "fully visible";
}

TEST(CoverageBlockStore, BottomStackAndFirstFit)
{
    Store s;
    CoverageBlockStore& store = *s.store;
    // The bottom up to the stack's limit.
    uint32_t* first = store.Allocate(1000, false);
    ASSERT_NE(first, nullptr);
    uint32_t* stacked = store.Allocate(24, true);
    ASSERT_NE(stacked, nullptr);
    EXPECT_EQ(store.limit, 1000);
    EXPECT_EQ(store.top, 1000);
    EXPECT_EQ(store.Allocate(1, false), nullptr) << "nothing left";
    const uint32_t bitmap = store.used[31];
    store.Free(stacked, 24);
    EXPECT_EQ(store.used[31], bitmap) << "a stack block leaves the bitmap";

    // Blocks freed below the mark: the mark sinks over them first; a run
    // lower down is found first fit.
    const int32_t w = CoverageBlockStore::kBlockWords;
    store.Free(first + 990 * w, 5);
    EXPECT_EQ(store.top, 1000);
    store.Free(first + 995 * w, 5);
    EXPECT_EQ(store.top, 995);
    EXPECT_EQ(store.Allocate(10, false), first + 990 * w) << "the mark sinks over freed blocks first";
    EXPECT_EQ(store.top, 1000);
    store.Free(first + 100 * w, 40);
    EXPECT_EQ(store.FindFreeRun(40), 100);
    EXPECT_EQ(store.FindFreeRun(41), -1);
    EXPECT_EQ(store.Allocate(30, false), first + 100 * w) << "first fit";
    EXPECT_EQ(store.Allocate(10, false), first + 130 * w);
    EXPECT_EQ(store.Allocate(1, false), nullptr);
    // Runs inside mixed words.
    store.Free(first + 37 * w, 3);
    store.Free(first + 45 * w, 5);
    EXPECT_EQ(store.FindFreeRun(3), 37);
    EXPECT_EQ(store.FindFreeRun(4), 45);
    EXPECT_EQ(store.FindFreeRun(6), -1);
}
