// The chat figures of a pack card: the pack's own totals, raised by what the user's Hub
// conversations about the pack show.
import type { HubConversation, UpscalePack } from '../../types/records.ts'

export interface PackChatFigures {
  messages: number
  participants: number
}

function participantCount(conversation: HubConversation): number {
  const listed = Array.isArray(conversation.participants)
    ? conversation.participants.length
    : conversation.participants
  // A conversation holds the user and at least the other side when both are named.
  const least = conversation.buyer && conversation.seller ? 2 : 1
  return Math.max(Number.isFinite(listed) ? listed : 0, least)
}

function time(conversation: HubConversation): number {
  const at = conversation.last_message_at ? Date.parse(conversation.last_message_at) : NaN
  return Number.isNaN(at) ? -Infinity : at
}

/** Per pack id, its most recent conversation. */
export function latestConversations(conversations: HubConversation[]): Map<number, HubConversation> {
  const latest = new Map<number, HubConversation>()
  for (const conversation of conversations) {
    const packId = conversation.upscale_pack_id
    if (packId === null) continue
    const held = latest.get(packId)
    if (!held || time(conversation) > time(held)) latest.set(packId, conversation)
  }
  return latest
}

export function packChatFigures(pack: UpscalePack, latest: Map<number, HubConversation>): PackChatFigures {
  const conversation = latest.get(pack.id)
  if (!conversation) return { messages: pack.chat_messages_total, participants: pack.chat_participants_total }
  return {
    messages: Math.max(pack.chat_messages_total, conversation.messages_total),
    participants: Math.max(pack.chat_participants_total, participantCount(conversation)),
  }
}
