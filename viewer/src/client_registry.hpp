#pragma once
// The registry of connected clients: the two client lists of CrvDots.
// Lock order: snapshot_clients before viewer_clients; only remove_client
// holds both.

#include <string>

#include "client_mailbox.hpp"
#include "client_type.hpp"

namespace crv {

struct CrvDots;

// Appends the client to the list of its kind, then sends a new viewer the
// listing of the dot folder (no list lock held meanwhile).
void add_client(CrvDots& dots, ClientHandle client, ClientType type);

// Takes the client out of both lists; when the process ends with its last
// page and no viewer is left, ends it with exit code 0.
void remove_client(CrvDots& dots, const ClientHandle& client);

// Posts a copy of text to every client of the kind, holding that list.
void send_to_clients(CrvDots& dots, std::string text, ClientType type);

}  // namespace crv
