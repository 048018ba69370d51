/*
 * Answers WMI client calls inside this process on platforms other than Windows. A caller starts at
 * the locator, which turns a network path into a canonical namespace and hands back a services
 * object bound to it. Queries run to completion inside ExecQuery: rows come from WmiProvider or
 * StorageClasses, are wrapped in an enumerator and leave it one class object at a time. TPM
 * methods take a second route: GetObject, GetMethod, SpawnInstance, Put for the inputs, then
 * ExecMethod. Flags, timeouts and contexts are accepted but ignored, because each answer is
 * complete when the call returns.
 */
#include "winapi/wmi/WbemCli.h"

#ifndef _WIN32

#include "winapi/com/ComObject.h"
#include "winapi/tpm/TpmProvider.h"
#include "winapi/wmi/StorageClasses.h"
#include "winapi/wmi/WmiProvider.h"
#include "winapi/wmi/WqlQuery.h"

#include <QString>

#include <deque>

// A namespace-scope const normally has internal linkage in C++. The extern declarations in
// WbemCli.h, included above, are what make these identifiers visible to other translation units.
const CLSID CLSID_WbemLocator = { 0x4590F811, 0x1D3A, 0x11D0, { 0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24 } };
const IID IID_IWbemLocator = { 0xDC12A687, 0x737F, 0x11CF, { 0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24 } };
const IID IID_IWbemServices = { 0x9556DC99, 0x828C, 0x11CF, { 0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7 } };
const IID IID_IEnumWbemClassObject = { 0x027947E1, 0xD731, 0x11CE, { 0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01 } };
const IID IID_IWbemClassObject = { 0xDC12A681, 0x737F, 0x11CF, { 0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24 } };

const IID IID_IWbemCallResult = { 0x44ACA675, 0xE8FC, 0x11D0, { 0xA0, 0x7C, 0x00, 0xC0, 0x4F, 0xB6, 0x88, 0x20 } };

namespace winapi::wmi {

namespace {

// Converts to UTF-8, the form the provider and query code take. A null pointer becomes an empty
// string, so callers that must tell null from empty check the pointer first.
std::string Utf8(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text).toStdString() : std::string();
}

CIMTYPE CimTypeOf(VARTYPE vt)
{
    // Masking VT_ARRAY lets one case serve a scalar and its array. An array of VT_I4 arrives as
    // 0x2003, matches case 3 and leaves as CIM_SINT32 | CIM_FLAG_ARRAY, again 0x2003. Types not
    // listed give 0.
    switch (vt & ~VT_ARRAY) {
    case VT_I4:
        return CIM_SINT32 | ((vt & VT_ARRAY) ? CIM_FLAG_ARRAY : 0);
    case VT_UI4:
        return CIM_UINT32;
    case VT_I8:
        return CIM_SINT64;
    case VT_BOOL:
        return CIM_BOOLEAN;
    case VT_BSTR:
        return CIM_STRING | ((vt & VT_ARRAY) ? CIM_FLAG_ARRAY : 0);
    default:
        return 0;
    }
}

bool SameTextNoCase(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// One property row under a class name. The same type serves as a query result, as the TPM class
// definition and as a "__PARAMETERS" object carrying method inputs or outputs; only m_isClass and
// the name tell these apart.
class ClassObject : public com::ComObject<IWbemClassObject> {
public:
    // isClass: the class definition itself (from GetObject), whose methods can be asked for.
    ClassObject(std::string className, WmiRow row, bool isClass = false)
        : m_className(std::move(className))
        , m_row(std::move(row))
        , m_isClass(isClass)
    {
    }

    // Lets ExecMethod take the inputs as a whole row instead of reading them one by one through
    // Get. The reference lives only as long as the object.
    const WmiRow& Row() const { return m_row; }

    // The value, type and flavor pointers are each optional, so a caller can ask for the type
    // alone. An unknown property gives WBEM_E_NOT_FOUND and leaves all three untouched.
    HRESULT Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override
    {
        if (!name)
            return WBEM_E_INVALID_PARAMETER;
        const std::string property = Utf8(name);
        WmiValue found;
        // __CLASS is answered from the object's name before the row is searched, so a stored
        // property of that name would never be seen.
        if (QString::fromStdString(property).compare(QStringLiteral("__CLASS"), Qt::CaseInsensitive) == 0) {
            found = WmiValue::Text(m_className);
        } else {
            const WmiValue* stored = FindProperty(m_row, property);
            if (!stored)
                return WBEM_E_NOT_FOUND;
            found = *stored;
        }
        if (value && !found.ToVariant(value))
            return E_OUTOFMEMORY;
        if (type)
            *type = CimTypeOf(found.Type());
        if (flavor)
            *flavor = 0;
        return WBEM_S_NO_ERROR;
    }

    // Changes this object's own row and nothing behind it. The variant's vt decides the stored
    // type; the CIMTYPE argument is ignored.
    HRESULT Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE) override
    {
        if (!name)
            return WBEM_E_INVALID_PARAMETER;
        WmiValue stored;
        // A null pointer, VT_EMPTY and VT_NULL all leave the default-constructed WmiValue to be
        // stored.
        if (value) {
            switch (value->vt) {
            case VT_EMPTY:
            case VT_NULL:
                break;
            case VT_I4:
                stored = WmiValue::Int32(value->lVal);
                break;
            case VT_UI4:
                stored = WmiValue::UInt32(value->ulVal);
                break;
            case VT_I8:
                stored = WmiValue::Int64(value->llVal);
                break;
            case VT_BOOL:
                stored = WmiValue::Bool(value->boolVal != VARIANT_FALSE);
                break;
            case VT_BSTR:
                stored = WmiValue::Text(Utf8(value->bstrVal));
                break;
            // The vt is not masked here, so arrays land in this branch too: VT_ARRAY | VT_I4 is
            // 0x2003, which matches no case. The row has not been changed at this point.
            default:
                return static_cast<HRESULT>(0x80041005); // WBEM_E_TYPE_MISMATCH
            }
        }
        SetProperty(m_row, Utf8(name), std::move(stored));
        return WBEM_S_NO_ERROR;
    }

    // Succeeds only on the TPM class definition that GetObject returns, not on instances. Both out
    // pointers are cleared before the lookup, so the not-found returns leave null in them.
    HRESULT GetMethod(LPCWSTR name, LONG, IWbemClassObject** inSignature, IWbemClassObject** outSignature) override
    {
        if (!name)
            return WBEM_E_INVALID_PARAMETER;
        if (inSignature)
            *inSignature = nullptr;
        if (outSignature)
            *outSignature = nullptr;
        if (!m_isClass || !SameTextNoCase(m_className, tpm::TpmProvider::ClassName))
            return WBEM_E_NOT_FOUND;
        const auto inputs = tpm::TpmProvider::MethodInputs(Utf8(name));
        if (!inputs)
            return WBEM_E_NOT_FOUND;
        // A method without inputs still succeeds but leaves inSignature null, so callers must test
        // the pointer before spawning from it. Otherwise every input name is present with a null
        // value, ready for Put.
        if (inSignature && !inputs->empty()) {
            WmiRow parameters;
            for (const std::string& input : *inputs)
                SetProperty(parameters, input, WmiValue::Null());
            *inSignature = new ClassObject("__PARAMETERS", std::move(parameters));
        }
        if (outSignature)
            *outSignature = new ClassObject("__PARAMETERS", { { "ReturnValue", WmiValue::Null() } });
        return WBEM_S_NO_ERROR;
    }

    // Copies the name and the current row, so a spawned parameter object starts with the
    // signature's null inputs and later Put calls do not alter the signature. The copy is not a
    // class definition, and GetMethod on it returns WBEM_E_NOT_FOUND.
    HRESULT SpawnInstance(LONG, IWbemClassObject** instance) override
    {
        if (!instance)
            return WBEM_E_INVALID_PARAMETER;
        *instance = new ClassObject(m_className, m_row);
        return WBEM_S_NO_ERROR;
    }

protected:
    const IID& InterfaceId() const override { return IID_IWbemClassObject; }

private:
    std::string m_className;
    WmiRow m_row;
    bool m_isClass = false;
};

// Carries the status of a method that has already run. Nothing is pending, so GetCallStatus can
// ignore its timeout.
class CallResult : public com::ComObject<IWbemCallResult> {
public:
    explicit CallResult(HRESULT status)
        : m_status(status)
    {
    }
    HRESULT GetCallStatus(LONG, LONG* status) override
    {
        if (!status)
            return WBEM_E_INVALID_PARAMETER;
        *status = m_status;
        return WBEM_S_NO_ERROR;
    }

protected:
    const IID& InterfaceId() const override { return IID_IWbemCallResult; }

private:
    HRESULT m_status;
};

// Forward only: each object is handed out once, in row order.
class Enumerator : public com::ComObject<IEnumWbemClassObject> {
public:
    // The rows go into a deque because Next removes them from the front, which a vector could do
    // only by shifting the rest.
    Enumerator(std::string className, std::vector<WmiRow> rows)
        : m_className(std::move(className))
        , m_rows(rows.begin(), rows.end())
    {
    }

    // Hands out up to count objects and reports how many in returned. With three rows and a count
    // of 2, the first call gives 2 and WBEM_S_NO_ERROR, the second 1 and WBEM_S_FALSE, the third 0
    // and WBEM_S_FALSE. WBEM_S_FALSE is a success code, so a loop that tests only FAILED would not
    // end.
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override
    {
        if (!objects || !returned)
            return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        while (*returned < count && !m_rows.empty()) {
            // The row is moved out, not copied, so it must be popped straight afterwards; what is
            // left at the front is no longer usable.
            objects[*returned] = new ClassObject(m_className, std::move(m_rows.front()));
            m_rows.pop_front();
            ++*returned;
        }
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

protected:
    const IID& InterfaceId() const override { return IID_IEnumWbemClassObject; }

private:
    std::string m_className;
    std::deque<WmiRow> m_rows;
};

// A connection to one namespace, fixed at construction. It caches no rows: each query asks the
// provider again.
class Services : public com::ComObject<IWbemServices> {
public:
    explicit Services(std::string nameSpace)
        : m_namespace(std::move(nameSpace))
    {
    }

    HRESULT GetObject(const BSTR objectPath, LONG, IWbemContext*, IWbemClassObject** object,
                      IWbemCallResult** callResult) override
    {
        if (!object || !objectPath)
            return WBEM_E_INVALID_PARAMETER;
        *object = nullptr;
        if (callResult)
            *callResult = nullptr;
        // Class definitions only: the TPM class, whose methods its callers look up.
        if (m_namespace != WmiProvider::TpmNamespace || !SameTextNoCase(Utf8(objectPath), tpm::TpmProvider::ClassName))
            return WBEM_E_NOT_FOUND;
        *object = new ClassObject(tpm::TpmProvider::ClassName, {}, true);
        return WBEM_S_NO_ERROR;
    }

    // Tries the text as an ordinary query first and as an associators query only when that parse
    // fails. The enumerator is cleared early and set only on success.
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                      IEnumWbemClassObject** enumerator) override
    {
        if (!enumerator || !query || !language)
            return WBEM_E_INVALID_PARAMETER;
        *enumerator = nullptr;
        if (QString::fromWCharArray(language).compare(QStringLiteral("WQL"), Qt::CaseInsensitive) != 0)
            return WBEM_E_INVALID_QUERY_TYPE;
        const std::optional<WqlQuery> parsed = WqlQuery::Parse(Utf8(query));
        if (!parsed) {
            // The disk classes' associations, from the storage stand-in.
            const auto associators = StorageClasses::ParseAssociators(Utf8(query));
            // Associations exist in the default namespace only. Elsewhere they give the same
            // WBEM_E_INVALID_QUERY as text that neither parser accepts.
            if (!associators || m_namespace != WmiProvider::DefaultNamespace)
                return WBEM_E_INVALID_QUERY;
            StorageClasses::Associated answer = StorageClasses::Associators(*associators);
            if (FAILED(answer.result))
                return answer.result;
            *enumerator = new Enumerator(answer.className, std::move(answer.rows));
            return WBEM_S_NO_ERROR;
        }
        WmiProvider::Answer answer = WmiProvider::Rows(m_namespace, parsed->ClassName());
        if (FAILED(answer.result))
            return answer.result;
        std::vector<WmiRow> selected;
        // Matches sees the whole row and Project runs afterwards, so a condition does not depend
        // on which properties the query selects. No match still succeeds, with an empty
        // enumerator.
        for (const WmiRow& row : answer.rows)
            if (parsed->Matches(row))
                selected.push_back(parsed->Project(row));
        *enumerator = new Enumerator(parsed->ClassName(), std::move(selected));
        return WBEM_S_NO_ERROR;
    }

    // Runs a TPM method synchronously. Both out pointers are cleared before any check, so an early
    // error cannot leave a stale pointer behind.
    HRESULT ExecMethod(const BSTR objectPath, const BSTR methodName, LONG, IWbemContext*, IWbemClassObject* inParams,
                       IWbemClassObject** outParams, IWbemCallResult** callResult) override
    {
        if (outParams)
            *outParams = nullptr;
        if (callResult)
            *callResult = nullptr;
        if (!objectPath || !methodName)
            return WBEM_E_INVALID_PARAMETER;
        const std::string path = Utf8(objectPath);
        // The instance may be named by its full path or by the singleton form Win32_Tpm=@, in any
        // letter case. The namespace can be compared exactly because ConnectServer passes on only
        // canonical spellings.
        const bool tpmInstance = m_namespace == WmiProvider::TpmNamespace
            && (SameTextNoCase(path, tpm::TpmProvider::InstancePath) || SameTextNoCase(path, "Win32_Tpm=@"));
        if (!tpmInstance)
            return WBEM_E_NOT_FOUND;
        WmiRow inputs;
        if (inParams) {
            // The inputs must be an object made by this code, since the row is read directly. Any
            // other implementation of the interface fails the cast and is rejected.
            auto* parameters = dynamic_cast<ClassObject*>(inParams);
            if (!parameters)
                return WBEM_E_INVALID_PARAMETER;
            inputs = parameters->Row();
        }
        WmiRow outputs;
        const HRESULT hr = tpm::TpmProvider::Execute(Utf8(methodName), inputs, &outputs);
        // Created before the failure check, so a caller that asked for a call result can read the
        // status of a failed method as well. Output parameters, in contrast, exist only on
        // success.
        if (callResult)
            *callResult = new CallResult(hr);
        if (FAILED(hr))
            return hr;
        if (outParams)
            *outParams = new ClassObject("__PARAMETERS", std::move(outputs));
        return WBEM_S_NO_ERROR;
    }

protected:
    const IID& InterfaceId() const override { return IID_IWbemServices; }

private:
    std::string m_namespace;
};

// Holds no state; the namespace chosen in ConnectServer lives in the Services object it creates.
// User, password, locale and authority are ignored.
class Locator : public com::ComObject<IWbemLocator> {
public:
    HRESULT ConnectServer(const BSTR networkResource, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                          IWbemContext*, IWbemServices** services) override
    {
        if (!services || !networkResource)
            return WBEM_E_INVALID_PARAMETER;
        *services = nullptr;
        // When TakeFailure returns true, the code it supplied becomes the result before the path
        // is looked at, and services is already null.
        if (HRESULT code = S_OK; com::TakeFailure(com::Call::ConnectServer, code))
            return code;
        const std::string nameSpace = WmiProvider::CanonicalNamespace(Utf8(networkResource));
        // An empty name is how CanonicalNamespace reports another computer or an unknown
        // namespace.
        if (nameSpace.empty())
            return WBEM_E_INVALID_NAMESPACE;
        *services = new Services(nameSpace);
        return WBEM_S_NO_ERROR;
    }

protected:
    const IID& InterfaceId() const override { return IID_IWbemLocator; }
};

} // namespace

IWbemLocator* CreateLocator()
{
    return new Locator();
}

} // namespace winapi::wmi

#endif
