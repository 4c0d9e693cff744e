/*
 * Decides the view's navigation requests: new windows are ignored, and other navigations go ahead
 * only if navigation_allowed accepts their address.
 */
#include "navigation_policy.h"

#include "shell/origin.h"

#include <cstdio>

namespace shell::webkitgtk {

namespace {

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Response decisions are not judged here; FALSE leaves them to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without an address is refused as well, and printed as "(none)".
    if (uri && navigation_allowed(uri))
        return FALSE;
    std::fprintf(stderr, "navigation to %s refused\n", uri ? uri : "(none)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}

void install_navigation_policy(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

}
