// A drag played onto a window's target (PlayDrop), and the tests' drag source: what it
// offers, the short reads of its streams and the release of its media.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DropData.h"
#include "com/atl.h"
#include "ole/ole2.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/shell.h"
#include "win/window.h"

namespace {

// A target that answers a chosen effect and logs what it is given.
class Target : public IDropTarget {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<Target, IDropTarget>()};

    // Logs the keys, the point and the allowed effects in decimal, and whether a data object came,
    // then answers the chosen effect; the log line 'allowed 5' is DROPEFFECT_COPY (1) with
    // DROPEFFECT_LINK (4).
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* pdwEffect) override
    {
        log.push_back("enter " + std::to_string(keys) + " " + std::to_string(pt.x) + "," + std::to_string(pt.y) +
                      " allowed " + std::to_string(*pdwEffect) + (data ? " data" : ""));
        *pdwEffect = answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD* pdwEffect) override
    {
        log.push_back("over " + std::to_string(keys));
        *pdwEffect = answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        log.push_back("leave");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD keys, POINTL, DWORD* pdwEffect) override
    {
        log.push_back("drop " + std::to_string(keys));
        *pdwEffect = answer;
        // Handing back dropResult lets a test make the drop itself fail while the effect it
        // answered stays set.
        return dropResult;
    }

    // The effect that enter, over and drop all answer; DROPEFFECT_NONE makes PlayDrop leave
    // instead of drop.
    DWORD answer = DROPEFFECT_COPY;
    HRESULT dropResult = S_OK;
    std::vector<std::string> log;
};

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class PlayDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"PlayDropTest";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"PlayDropTest", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        // The fixture holds the target's one reference and gives it up in TearDown.
        ASSERT_HR(S_OK, com::Object<Target>::CreateInstance(&target));
    }
    void TearDown() override
    {
        // The result is not checked, because a test may never have registered the target.
        RevokeDragDrop(window);
        DestroyWindow(window);
        target->Release();
    }
    HWND window = nullptr;
    com::Object<Target>* target = nullptr;
};

TEST_F(PlayDropTest, EnterOverAndDropReachTheWindowsTarget)
{
    auto data = oletest::DropData::Make();
    // With nothing registered PlayDrop reaches no target and gives DROPEFFECT_NONE.
    EXPECT_EQ(DROPEFFECT_NONE, ole::PlayDrop(window, data, POINTL{3, 4}));
    ASSERT_HR(S_OK, RegisterDragDrop(window, target));
    // 0x0001 is MK_LBUTTON; the drop is logged with keys 0, as the button is up by then.
    EXPECT_EQ(DROPEFFECT_COPY, ole::PlayDrop(window, data, POINTL{3, 4}, 0x0001u, DROPEFFECT_COPY | DROPEFFECT_LINK));
    EXPECT_EQ((std::vector<std::string>{"enter 1 3,4 allowed 5 data", "over 1", "drop 0"}), target->log);
    // A target that would take nothing is left again; one whose drop fails gives none.
    target->log.clear();
    target->answer = DROPEFFECT_NONE;
    // With keys and effects left out the log shows keys 1 and allowed 7, which is copy, move and
    // link together.
    EXPECT_EQ(DROPEFFECT_NONE, ole::PlayDrop(window, data, POINTL{0, 0}));
    EXPECT_EQ((std::vector<std::string>{"enter 1 0,0 allowed 7 data", "over 1", "leave"}), target->log);
    target->answer = DROPEFFECT_COPY;
    target->dropResult = E_UNEXPECTED;
    HRESULT hr = S_OK;
    // The last argument receives what the target's Drop returned; even though the target answered
    // copy, the effect is none.
    EXPECT_EQ(DROPEFFECT_NONE, ole::PlayDrop(window, data, POINTL{0, 0}, 0x0001u, DROPEFFECT_COPY, &hr));
    EXPECT_HR(E_UNEXPECTED, hr);
}

TEST(DropData, OffersWhatItHoldsAndStreamsInShortReads)
{
    auto data = oletest::DropData::Make();
    const UINT contents = RegisterClipboardFormatW(CFSTR_FILECONTENTS);
    const UINT descriptorW = RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW);
    FORMATETC drop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC stream{static_cast<CLIPFORMAT>(contents), nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
    FORMATETC group{static_cast<CLIPFORMAT>(descriptorW), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_HR(DV_E_FORMATETC, data->QueryGetData(&drop));
    data->files = std::vector<std::u16string>{u"/a.img", u"/b.img"};
    // One descriptor for a 5-byte file, backed by one content stream of the same 5 bytes.
    data->descriptorW = oletest::FileGroupDescriptorW({u"sub\\x.jpg"}, {5});
    data->contents = {{1, 2, 3, 4, 5}};
    // Caps each stream Read at 2 bytes, whatever the buffer size.
    data->readChunk = 2;
    EXPECT_HR(S_OK, data->QueryGetData(&drop));
    EXPECT_HR(S_OK, data->QueryGetData(&group));
    FORMATETC second = stream;
    second.lindex = 1;
    // Only index 0 has contents, so index 1 is refused.
    EXPECT_HR(DV_E_LINDEX, data->QueryGetData(&second));

    STGMEDIUM medium{};
    ASSERT_HR(S_OK, data->GetData(&drop, &medium));
    // Passing 0xFFFFFFFF as the index asks DragQueryFileW for the file count.
    EXPECT_EQ(2u, DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFFu, nullptr, 0));
    // Counts the media handed out and not yet released; ReleaseStgMedium brings it back to 0.
    EXPECT_EQ(1, data->OutstandingMedia());
    ReleaseStgMedium(&medium);
    EXPECT_EQ(0, data->OutstandingMedia());

    ASSERT_HR(S_OK, data->GetData(&group, &medium));
    // A 4-byte count followed by one 592-byte FILEDESCRIPTORW.
    ASSERT_EQ(4u + 592u, GlobalSize(medium.hGlobal));
    ReleaseStgMedium(&medium);

    ASSERT_HR(S_OK, data->GetData(&stream, &medium));
    std::vector<ULONG> reads;
    std::uint8_t buffer[8];
    HRESULT hr = S_OK;
    // The 8-byte buffer still gets 2, 2 and 1 bytes; the last, short read returns S_FALSE and ends
    // the loop.
    do {
        ULONG n = 0;
        hr = medium.pstm->Read(buffer, sizeof buffer, &n);
        reads.push_back(n);
    } while (hr == S_OK && reads.back() > 0);
    EXPECT_EQ((std::vector<ULONG>{2, 2, 1}), reads);
    EXPECT_HR(S_FALSE, hr);
    ReleaseStgMedium(&medium);
    EXPECT_EQ(0, data->OutstandingMedia());
    // The request names the format, the lindex 0 and the medium 4, which is TYMED_ISTREAM.
    EXPECT_EQ("Get FileContents 0 4", data->requests.back());
}

}  // namespace
