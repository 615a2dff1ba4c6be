/*
 * Serves the setup window's accessible elements over COM. CFrameAccessibility answers WM_GETOBJECT
 * for the client object with a lazily created CObject, and raises WinEvents when the description
 * changes or focus moves. CObject implements IAccessible: the client itself is CHILDID_SELF and
 * each described item is a simple child numbered from 1. It asks the host for a fresh list on each
 * call rather than caching one. oleacc and oleaut32 are loaded at run time from the system folder,
 * once per process; without the needed entry points no object is handed out and the parent lookup
 * reports none. Disconnect cuts the object off from the host and from its COM clients, so calls
 * that arrive afterwards get RPC_E_DISCONNECTED.
 */
#include "ui/setup/FrameAccessible.h"

#include <oleacc.h>

#include <string>

namespace {

// A DLL from the system folder (with its own dependencies looked up there
// too), never from the program's folder.
HMODULE LoadSystemDll(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Zero means the call failed. A length at or above the buffer size means the folder did not
    // fit, because GetSystemDirectoryW then returns the size it needs. In both cases no path is
    // built from a partial folder.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder) + L"\\" + name;
    // Loading with a full path and LOAD_WITH_ALTERED_SEARCH_PATH makes the loader search the DLL's
    // own folder for its dependencies.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// oleacc hands the object over; oleaut32 allocates the strings readers free.
struct COleacc {
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

    COleacc()
    {
        HMODULE strings = LoadSystemDll(L"oleaut32.dll");
        // oleacc is loaded only after oleaut32 loads, so if either fails, all three pointers stay
        // null.
        HMODULE oleacc = strings ? LoadSystemDll(L"oleacc.dll") : nullptr;
        if (!oleacc) return;
        allocString = reinterpret_cast<SysAllocStringLenFn>(GetProcAddress(strings, "SysAllocStringLen"));
        lresultFromObject = reinterpret_cast<LresultFromObjectFn>(GetProcAddress(oleacc, "LresultFromObject"));
        createStdAccessibleObject =
            reinterpret_cast<CreateStdAccessibleObjectFn>(GetProcAddress(oleacc, "CreateStdAccessibleObject"));
        // Without the string allocator, TextResult would have nothing to call, so the entry point
        // that hands objects out is dropped as well.
        if (!allocString) lresultFromObject = nullptr;  // no object without its strings
    }

    LresultFromObjectFn lresultFromObject = nullptr;
    CreateStdAccessibleObjectFn createStdAccessibleObject = nullptr;
    SysAllocStringLenFn allocString = nullptr;
};

// Loaded once and kept for the process: objects handed out may outlive the window.
const COleacc& Oleacc()
{
    // A function-local static is built on first use, its initialisation is thread-safe under
    // C++11, and it lives until process exit; no code here frees the DLLs.
    static const COleacc oleacc;
    return oleacc;
}

HRESULT TextResult(const std::wstring& text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Empty text returns S_FALSE with a null BSTR, so no string is allocated for it.
    if (text.empty()) return S_FALSE;
    *out = Oleacc().allocString(text.data(), static_cast<UINT>(text.size()));
    // On success the caller owns the allocated BSTR.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Marks the VARIANT empty by its type alone; whatever it held before is left as it was.
void Clear(VARIANT* out) { out->vt = VT_EMPTY; }

void SetChild(VARIANT* out, LONG child)
{
    Clear(out);
    out->vt = VT_I4;
    out->lVal = child;
}

}  // namespace

// The client object. Its children are simple elements numbered from 1 in
// reading order; the window describes them afresh for every question.
class CFrameAccessibility::CObject final : public IAccessible {
public:
    // The host is not owned. It is used until Disconnect nulls it, after which every call that
    // needs it reports RPC_E_DISCONNECTED.
    explicit CObject(IFrameAccessibleHost* host) : host_(host) {}
    void Disconnect() { host_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        // IAccessible derives from IDispatch, which derives from IUnknown, so one pointer answers
        // all three.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Interlocked counting keeps AddRef and Release correct when they are called from more than
    // one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references_);
        // The object deletes itself at zero, which is why the destructor is private: it ends only
        // through Release. The count starts at 1 for the reference CFrameAccessibility holds.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers use the IAccessible methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        auto create = Oleacc().createStdAccessibleObject;
        if (!create) return S_FALSE;
        // The parent is oleacc's standard window object for the host's window, requested as
        // IDispatch.
        return create(host_->AccessibleWindow(), OBJID_WINDOW, __uuidof(IDispatch), reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override
    {
        if (!count) return E_POINTER;
        if (!host_) return RPC_E_DISCONNECTED;
        *count = static_cast<LONG>(host_->AccessibleItems().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        AccessibleItem item;
        // A valid child id yields S_FALSE with no object. The client itself (CHILDID_SELF) yields
        // E_INVALIDARG, and so does an out-of-range id, through Find.
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        // Simple elements: the reader addresses them through this object.
        return found == S_OK ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        if (found == S_FALSE) {
            // The client is named by its window title. host_ is set here because Find succeeded.
            // The 128-character buffer cuts longer titles to 127 characters.
            wchar_t title[128] = {};
            GetWindowTextW(host_->AccessibleWindow(), title, 128);
            return TextResult(title, name);
        }
        return TextResult(item.name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        return TextResult(found == S_OK ? item.value : std::wstring(), value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return NoText(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role) return E_POINTER;
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        // The client reports ROLE_SYSTEM_CLIENT; each child reports the role from its description.
        SetChild(role, found == S_OK ? item.role : ROLE_SYSTEM_CLIENT);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (!state) return E_POINTER;
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        // For the client, item stays default-constructed, so this 0 is replaced below.
        LONG flags = item.state;
        if (found == S_FALSE) {
            HWND window = host_->AccessibleWindow();
            // The client's state is read live from the window, not from the description.
            flags = STATE_SYSTEM_FOCUSABLE;
            if (GetFocus() == window) flags |= STATE_SYSTEM_FOCUSED;
            if (!IsWindowVisible(window) || IsIconic(window)) flags |= STATE_SYSTEM_INVISIBLE;
        }
        SetChild(state, flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return NoText(child, help); }
    // No help topics exist; both out parameters are cleared when they are given.
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override
    {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return NoText(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!focus) return E_POINTER;
        Clear(focus);
        if (!host_) return RPC_E_DISCONNECTED;
        // When focus is in another window there is no focused element here, so the result is
        // S_FALSE with VT_EMPTY.
        if (GetFocus() != host_->AccessibleWindow()) return S_FALSE;
        const std::vector<AccessibleItem> items = host_->AccessibleItems();
        LONG child = CHILDID_SELF;
        // The last item flagged as focused wins. If none is flagged, the client itself is reported
        // as focused.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].state & STATE_SYSTEM_FOCUSED) child = static_cast<LONG>(i + 1);
        SetChild(focus, child);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (!selection) return E_POINTER;
        Clear(selection);
        // No element is selectable, so a connected object answers with no selection.
        return host_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        return TextResult(found == S_OK ? item.defaultAction : std::wstring(), action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override
    {
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        // Only the take-focus flag on a focusable child has an effect. Other flags, unfocusable
        // items and the client itself get DISP_E_MEMBERNOTFOUND. child.lVal is in range here
        // because Find accepted it.
        if (found == S_FALSE || !(item.state & STATE_SYSTEM_FOCUSABLE) || !(flags & SELFLAG_TAKEFOCUS))
            return DISP_E_MEMBERNOTFOUND;
        host_->AccessibleFocus(child.lVal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        if (!left || !top || !width || !height) return E_POINTER;
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        HWND window = host_->AccessibleWindow();
        RECT box = item.box;
        // The client's location is its whole client rectangle. Item boxes are already in client
        // coordinates, so both go through ClientToScreen.
        if (found == S_FALSE) GetClientRect(window, &box);
        POINT corner = {box.left, box.top};
        ClientToScreen(window, &corner);
        *left = corner.x;
        *top = corner.y;
        *width = box.right - box.left;
        *height = box.bottom - box.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        if (!end) return E_POINTER;
        Clear(end);
        AccessibleItem item;
        const HRESULT found = Find(start, &item);
        if (FAILED(found)) return found;
        const LONG count = static_cast<LONG>(host_->AccessibleItems().size());
        // Navigation is linear by position. For example, with 5 items: NEXT from 5 gives 6 and
        // returns S_FALSE; FIRSTCHILD and LASTCHILD from the client give 1 and 5; any other
        // direction from the client leaves 0 and returns S_FALSE. With no items, LASTCHILD gives
        // 0, which is rejected too.
        const LONG from = found == S_OK ? start.lVal : CHILDID_SELF;
        LONG to = 0;
        if (from == CHILDID_SELF) {
            if (direction == NAVDIR_FIRSTCHILD) to = 1;
            if (direction == NAVDIR_LASTCHILD) to = count;
        } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN || direction == NAVDIR_RIGHT) {
            to = from + 1;
        } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP || direction == NAVDIR_LEFT) {
            to = from - 1;
        }
        if (to < 1 || to > count) return S_FALSE;
        SetChild(end, to);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override
    {
        if (!hit) return E_POINTER;
        Clear(hit);
        if (!host_) return RPC_E_DISCONNECTED;
        HWND window = host_->AccessibleWindow();
        POINT pt = {x, y};
        // The point arrives in screen coordinates and is compared in client coordinates, as the
        // boxes are.
        ScreenToClient(window, &pt);
        RECT client = {};
        GetClientRect(window, &client);
        if (!PtInRect(&client, pt)) return S_FALSE;
        const std::vector<AccessibleItem> items = host_->AccessibleItems();
        LONG child = CHILDID_SELF;
        // Where boxes overlap, the first item in reading order wins. A point inside the client but
        // in no box returns the client itself.
        for (size_t i = 0; i < items.size() && child == CHILDID_SELF; ++i)
            if (PtInRect(&items[i].box, pt)) child = static_cast<LONG>(i + 1);
        SetChild(hit, child);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        if (FAILED(found)) return found;
        // Texts have no default action and are refused. Below, an unavailable control fails with
        // E_FAIL rather than acting.
        if (found == S_FALSE || item.defaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
        if (item.state & STATE_SYSTEM_UNAVAILABLE) return E_FAIL;
        host_->AccessibleDoDefault(child.lVal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    ~CObject() = default;

    // S_OK with the child's element, S_FALSE for the client itself, an error
    // for a child that does not exist or a window that is gone.
    HRESULT Find(const VARIANT& child, AccessibleItem* item) const
    {
        if (!host_) return RPC_E_DISCONNECTED;
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) return S_FALSE;
        const std::vector<AccessibleItem> items = host_->AccessibleItems();
        // With 3 items, ids 1 to 3 map to indices 0 to 2. Id 0 was already handled as
        // CHILDID_SELF, and 4 or a negative id is E_INVALIDARG.
        if (child.lVal < 1 || child.lVal > static_cast<LONG>(items.size())) return E_INVALIDARG;
        *item = items[child.lVal - 1];
        return S_OK;
    }

    HRESULT NoText(const VARIANT& child, BSTR* out) const
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        AccessibleItem item;
        const HRESULT found = Find(child, &item);
        // No element has a description, help text or shortcut. Only an invalid id or a disconnect
        // turns into an error.
        return FAILED(found) ? found : S_FALSE;
    }

    IFrameAccessibleHost* host_;
    LONG references_ = 1;
};

CFrameAccessibility::CFrameAccessibility(IFrameAccessibleHost& host) : host_(host) {}

CFrameAccessibility::~CFrameAccessibility() { Disconnect(); }

bool CFrameAccessibility::OnGetObject(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The object id arrives as a 32-bit value, sign-extended or not.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) return false;
    auto handOver = Oleacc().lresultFromObject;
    // Without oleacc the message is left unhandled (false), so the window's default processing
    // answers it.
    if (!handOver) return false;
    // The object is created on the first request and kept, so later requests hand out the same
    // object.
    if (!object_) object_ = new CObject(&host_);
    *result = handOver(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object_));
    return true;
}

void CFrameAccessibility::Update()
{
    std::vector<AccessibleItem> items = host_.AccessibleItems();
    // Events are worked out against the previous snapshot, and then the new list becomes the
    // baseline. The first Update compares against an empty list, so a non-empty description raises
    // a reorder.
    for (const AccessibleEvent& change : AccessibleChanges(last_, items)) Raise(change.event, change.child);
    last_ = std::move(items);
}

void CFrameAccessibility::FocusMoved(LONG child)
{
    // The baseline is refreshed here, so changes already in this snapshot are not raised again by
    // the next Update.
    last_ = host_.AccessibleItems();
    Raise(EVENT_OBJECT_FOCUS, child);
}

void CFrameAccessibility::Raise(DWORD event, LONG child) const
{
    // Events name the client object and a child id, matching the ids CObject answers for.
    NotifyWinEvent(event, host_.AccessibleWindow(), OBJID_CLIENT, child);
}

void CFrameAccessibility::Disconnect()
{
    if (!object_) return;
    // Clearing the host first makes every later call fail with RPC_E_DISCONNECTED, including calls
    // from in-process holders that still keep a reference.
    object_->Disconnect();
    // Readers in other processes lose their proxies now rather than call into a dead window.
    CoDisconnectObject(static_cast<IAccessible*>(object_), 0);
    // Drops the creation reference; the object is deleted once any remaining holders release
    // theirs.
    object_->Release();
    object_ = nullptr;
}
