/*
 * Works on proxy settings as plain text, without any network or system call. TargetOf cuts a URL
 * down to the scheme and host that the other two functions take: ProxyBypassed tests the host
 * against exceptions, and ProxyFromList picks a proxy by scheme. They share no state, and each
 * lowers the case of the names it handles, so callers need not do so first.
 */
#include "ProxyRules.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Lowered(std::u16string_view text) {
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), Lower);
    return result;
}

std::vector<std::u16string_view> Split(std::u16string_view text, std::u16string_view separators) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::u16string_view part =
            text.substr(start, end == std::u16string_view::npos ? text.npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Glob match with "*" only.
bool Matches(std::u16string_view text, std::u16string_view pattern) {
    // star and mark remember the latest asterisk and where its text began; on a mismatch it
    // swallows one more character and matching resumes behind it. For "a.b.com" and "*.com" it
    // grows until it covers "a.b".
    std::size_t t = 0, p = 0, star = std::u16string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// An entry without its port ("host:8080"); an IPv6 address keeps its colons.
std::u16string_view WithoutPort(std::u16string_view entry) {
    // Two or more colons mean the entry is returned whole, so "host:8080" is cut but "fe80::1" is
    // not.
    const std::size_t colon = entry.rfind(u':');
    if (colon == std::u16string_view::npos || entry.find(u':') != colon)
        return entry;
    return entry.substr(0, colon);
}

} // namespace

UrlTarget TargetOf(std::u16string_view url) {
    UrlTarget target;
    std::size_t at = url.find(u"://");
    if (at != std::u16string_view::npos) {
        target.scheme = Lowered(url.substr(0, at));
        at += 3;
    } else {
        at = 0;
    }
    std::u16string_view rest = url.substr(at);
    // The path must go first, or an at sign in it, as in "host/a@b", would be taken for the end of
    // the user info.
    rest = rest.substr(0, rest.find_first_of(u"/?#"));
    if (const std::size_t userInfo = rest.rfind(u'@'); userInfo != std::u16string_view::npos)
        rest = rest.substr(userInfo + 1);
    if (!rest.empty() && rest.front() == u'[') {
        const std::size_t close = rest.find(u']');
        target.host = Lowered(rest.substr(1, close == rest.npos ? rest.npos : close - 1));
    } else {
        target.host = Lowered(rest.substr(0, rest.find(u':')));
    }
    return target;
}

bool ProxyBypassed(std::u16string_view host, std::u16string_view exceptions) {
    const std::u16string name = Lowered(host);
    for (std::u16string_view entry : Split(exceptions, u",; \t\r\n")) {
        const std::u16string rule = Lowered(WithoutPort(entry));
        if (rule == u"*")
            return true;
        if (rule == u"<local>") {
            if (name.find(u'.') == std::u16string::npos)
                return true;
            continue;
        }
        if (rule.find(u'*') != std::u16string::npos) {
            if (Matches(name, rule))
                return true;
            continue;
        }
        const std::u16string_view bare =
            std::u16string_view(rule).substr(!rule.empty() && rule.front() == u'.' ? 1 : 0);
        if (bare.empty())
            continue;
        if (name == bare || (name.size() > bare.size() && name.ends_with(bare) &&
                             name[name.size() - bare.size() - 1] == u'.'))
            return true;
    }
    return false;
}

std::u16string ProxyFromList(std::u16string_view list, std::u16string_view scheme) {
    std::u16string_view chosen;
    for (std::u16string_view entry : Split(list, u"; \t")) {
        const std::size_t equals = entry.find(u'=');
        if (equals == std::u16string_view::npos) {
            // The first bare entry is a fallback that a later entry for the scheme replaces:
            // "a:1;https=b:2" gives b:2 for https and a:1 for http.
            if (chosen.empty())
                chosen = entry;
            continue;
        }
        if (Lowered(entry.substr(0, equals)) == Lowered(scheme)) {
            // An empty value such as "https=" also replaces the fallback, so the result is then
            // empty.
            chosen = entry.substr(equals + 1);
            break;
        }
    }
    if (chosen.empty())
        return {};
    if (const std::size_t at = chosen.find(u"://"); at != std::u16string_view::npos)
        chosen = chosen.substr(at + 3);
    while (!chosen.empty() && chosen.back() == u'/')
        chosen.remove_suffix(1);
    return chosen.empty() ? std::u16string() : u"http://" + std::u16string(chosen);
}

} // namespace platform
